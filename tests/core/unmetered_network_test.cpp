#include "core/network/unmetered_network.h"

#include <gtest/gtest.h>

namespace solvane {
namespace {

class FakeNetwork final : public NetworkKind {
 public:
  explicit FakeNetwork(ConnectionFacts facts) : facts_(facts) {}

 protected:
  [[nodiscard]] ConnectionFacts connection() const override { return facts_; }

 private:
  ConnectionFacts facts_;
};

TEST(NetworkKind, OnlyAMeteredOrMobileConnectionHoldsBackgroundWork) {
  using Medium = QNetworkInformation::TransportMedium;
  struct Case {
    const char *what;
    bool metered;
    Medium medium;
    bool unmetered;
  };
  const Case cases[] = {
      // No backend or a medium the system cannot name: a wired desktop.
      {"nothing known", false, Medium::Unknown, true},
      {"ethernet", false, Medium::Ethernet, true},
      {"wi-fi", false, Medium::WiFi, true},
      {"cellular", false, Medium::Cellular, false},
      {"bluetooth tethering", false, Medium::Bluetooth, false},
      {"metered, medium unknown", true, Medium::Unknown, false},
      {"metered wi-fi hotspot", true, Medium::WiFi, false},
      {"metered ethernet", true, Medium::Ethernet, false},
  };
  for (const Case &c : cases) {
    const FakeNetwork network(ConnectionFacts{c.metered, c.medium});
    EXPECT_EQ(network.isOnUnmeteredNetwork(), c.unmetered) << c.what;
  }
}

}  // namespace
}  // namespace solvane
