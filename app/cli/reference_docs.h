// The bash completion script and the manual page, both made from the tables the program itself
// runs on: the verb table with each verb's declared options and actions, and the module's
// parameter reference.
#pragma once
#include <string>
#include <vector>
#include "app/host/scenes/param_reference.h"
#include "app/cli/verbs.h"

std::string BashCompletionScript(const std::vector<Verb>& verbs, const ParamReference& params);
std::string ManualPage(const std::vector<Verb>& verbs, const ParamReference& params, const std::string& version);

// The help of --set (tintrix VERB --help --set): its form, then every parameter it takes with its
// type, unit, range, default and what it does.
std::string SetOptionHelp(const ParamReference& params);
