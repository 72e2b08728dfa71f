/*
 * Expands the TX_VERBS table into the list of verbs and assembles one verb's help text.
 */
#include "app/cli/verbs.h"

std::vector<Verb> AllVerbs() {
#define TX_VERB_ROW(Name) k##Name##Verb,
    return {TX_VERBS(TX_VERB_ROW)};
#undef TX_VERB_ROW
}

std::string Usage(const Verb& verb) {
    return UsageLines(verb.usageHead, verb.options, verb.usageIndent) + verb.description +
           OptionHelp(verb.options, verb.helpColumn);
}
