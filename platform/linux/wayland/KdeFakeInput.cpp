#include "platform/linux/wayland/KdeFakeInput.h"

#include <wayland-client.h>

#include <utility>

#include "fake-input-client-protocol.h"
#include "platform/linux/PointerInput.h"

namespace {

// authenticate and button, all this needs, are in the protocol's first version.
constexpr std::uint32_t kFakeInputVersion = 1;

class KdeFakeInputInjector : public ButtonInjector {
 public:
  KdeFakeInputInjector(std::shared_ptr<WaylandConnection> connection,
                       org_kde_kwin_fake_input* fakeInput)
      : connection_(std::move(connection)), fakeInput_(fakeInput) {
    // KWin makes the device when the global is bound and may show the user these words.
    org_kde_kwin_fake_input_authenticate(fakeInput_, "Quenvar",
                                         "Clicks a mouse button at a fixed interval");
    // The device exists from start-up on: windows learn of a new pointer a moment after it
    // appears, and a click sent before then is lost.
    connection_->Roundtrip();
  }

  // The protocol has no request to end the device: KWin removes it when the connection closes.
  ~KdeFakeInputInjector() override { org_kde_kwin_fake_input_destroy(fakeInput_); }

  void SetButton(MouseButton button, bool down) override {
    org_kde_kwin_fake_input_button(
        fakeInput_, EvdevButtonCode(button),
        down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    connection_->Flush();
  }

 private:
  std::shared_ptr<WaylandConnection> connection_;
  org_kde_kwin_fake_input* fakeInput_;
};

}  // namespace

std::unique_ptr<SystemInput> CreateKdeFakeInput(std::shared_ptr<WaylandConnection> connection) {
  auto* fakeInput = connection->Bind<org_kde_kwin_fake_input>(org_kde_kwin_fake_input_interface,
                                                              kFakeInputVersion);
  if (!fakeInput) return nullptr;
  return std::make_unique<LinuxPointerInput>(
      std::make_unique<KdeFakeInputInjector>(std::move(connection), fakeInput));
}
