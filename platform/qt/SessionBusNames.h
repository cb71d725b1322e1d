#pragma once

#include <array>

#include "platform/RunControl.h"

// Where each running copy is found on the session bus, for the copy and for the command line that
// tells it. The name is the application id, and the path follows from it, as the desktop-entry
// standard has it for org.freedesktop.Application.
inline constexpr char kBusName[] = "org.quenvar.Quenvar";
inline constexpr char kBusPath[] = "/org/quenvar/Quenvar";

// The actions of ActivateAction, named as the desktop entry's actions are.
struct BusAction {
  RunCommand Command;
  const char* Name;
};
inline constexpr std::array<BusAction, 3> kBusActions{{
    {RunCommand::Start, "start"},
    {RunCommand::Stop, "stop"},
    {RunCommand::Toggle, "toggle"},
}};
