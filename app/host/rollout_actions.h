// What a person does to a rollout control, turned into the window messages Windows would send for
// it. `tintrix rollout` and the browser editor both act through these, so the map's dialog
// procedure and the host's parameter map see the same messages from either.
#pragma once
#include <string>
#include "platform/dialogs/mtl_params.h"

// A control is found by its id on the material editor's pages, from the top; with `page` >= 0 only
// on that page. Throws InputError starting with `arg` when the id is no number or no control has it.
HWND FindControl(const MtlEditorSession& session, const std::string& idText, const std::string& arg, int page = -1);

// click: a check box toggles, a button is pressed. pick: item VALUE of a combo box. type: VALUE is
// typed into an edit and entered. Throws InputError starting with `arg` when the control does not
// take the action (disabled, of another kind, an item outside the list).
void ClickOrThrow(HWND c, const std::string& arg);
void PickOrThrow(HWND c, const std::string& value, const std::string& arg);
void TypeOrThrow(HWND c, const std::string& value, const std::string& arg);
// Why a control refused an action: disabled, or of a kind that does not take it.
[[noreturn]] void ThrowRefused(HWND c, const std::string& arg);

// Message boxes as a front end shows them: the button set by name ("yes/no", "ok/cancel", ...),
// the name of an answer ("Yes", "No", ...), and the answer a yes or a no given ahead of time makes
// on a box of `type`: a box without Yes and No is answered with what changes nothing, Cancel or OK.
const char* MessageBoxButtons(UINT type);
const char* MessageBoxAnswerName(int answer);
int MessageBoxAnswerFor(UINT type, bool yes);
