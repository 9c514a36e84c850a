/*
 * Defines the providers that create the reminder and recording services, and the one for the
 * pending channel. Both init coroutines finish without suspending, so a caller awaiting them
 * carries straight on.
 */
#include "features/guide/state/guide_services.h"

namespace solvane {

QCoro::Task<void> ReminderService::init() { co_return; }
QCoro::Task<void> RecordingService::init() { co_return; }

const Provider<std::shared_ptr<ReminderService>> reminderServiceProvider(
    "reminderServiceProvider", [](Ref &) { return std::make_shared<ReminderService>(); });
const Provider<std::shared_ptr<RecordingService>> recordingServiceProvider(
    "recordingServiceProvider", [](Ref &) { return std::make_shared<RecordingService>(); });
const NotifierProvider<PendingChannel> pendingChannelProvider("pendingChannelProvider");

}  // namespace solvane
