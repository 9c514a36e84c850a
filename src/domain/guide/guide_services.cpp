/*
 * Defines the provider that holds the channel waiting to be opened.
 */
#include "domain/guide/guide_services.h"

namespace solvane {

const NotifierProvider<PendingChannel> pendingChannelProvider("pendingChannelProvider");

}  // namespace solvane
