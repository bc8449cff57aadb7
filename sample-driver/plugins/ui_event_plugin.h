// The sample "uievent" hook plug-in answers the settings dialog's event 402 as a test sets it, in
// the current user's registry under kUiEventPluginKey followed by "\" and the module's hook name:
//   "Answer" (REG_DWORD): 0 or missing confirms (status 0), 1 declines (status 2), 2 leaves the
//     host's status as it was;
//   "Settings" (REG_SZ): a flat JSON object of settings items that the dialog sets in the
//     capabilities database before it answers;
//   "ActivateFails" (REG_DWORD): non-zero makes ActivateHook answer null.
// It records there what it was given: "Activations", "Deactivations" and "Events" (REG_DWORD
// counts), "Text" (the event's text), "Status" (the status the host set), "Parameter" (1 when the
// parameter reached a capabilities database and a translator and its extras were null).
#pragma once

// In the platform's wide text: the export tests read it without the library's headers.
#ifdef _WIN32
inline constexpr wchar_t kUiEventPluginKey[] = L"Software\\TOLVA\\SampleUiEvent";
#else
inline constexpr char16_t kUiEventPluginKey[] = u"Software\\TOLVA\\SampleUiEvent";
#endif
inline constexpr char kUiEventPluginFile[] = "tolvfxue.dll";
