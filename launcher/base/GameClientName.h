#pragma once

// The game client's program file, beside the launcher: what the launcher starts, watches
// and, before an update, asks to close.
constexpr char kGameClientProgram[] = "Client.exe";
