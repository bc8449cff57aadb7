// The sample "gui" hook plug-in: on event 302 it shows one message box, over the owner window
// that the event's first value gives, with the texts of the second (the message) and third (the
// caption) values (each null for a text of its own), and records the box's answer.
// Built as:
//   the plug-in itself, calling MessageBoxW through its import by name;
//   FAXAPI_GUI_PLUGIN_LOOKUP (Windows only): calling the function that GetProcAddress finds in
//   the loaded "user32.dll";
//   linked with an import library that names MessageBoxW by ordinal only, it calls it through
//   that import.
// Its export LastMessageBoxAnswer gives the answer of the last box, and -1 before any.
#pragma once

inline constexpr char kGuiPluginLastAnswerExport[] = "LastMessageBoxAnswer";
using GuiPluginLastAnswerFunction = int (*)();
