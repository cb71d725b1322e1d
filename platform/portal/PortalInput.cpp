// Placeholder until the portal backend replaces this file: no portal path in this build.
#include "platform/portal/PortalInput.h"

std::unique_ptr<SystemInput> CreatePortalInput() { return nullptr; }
