// The bash completion script and the manual page, both made from the tables the program itself
// runs on: the verb table with each verb's declared options and actions, and the module's
// parameter reference.
#pragma once
#include <string>
#include <vector>
#include "param_reference.h"
#include "verbs.h"

std::string BashCompletionScript(const std::vector<Verb>& verbs, const ParamReference& params);
std::string ManualPage(const std::vector<Verb>& verbs, const ParamReference& params, const std::string& version);
