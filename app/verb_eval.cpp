/*
 * Evaluates the map at single colours: one swatch colour when --swatch is given or the first map
 * slot is filled, otherwise one result line for each R G B A line of standard input.
 */
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include "param_args.h"
#include "plugin_host.h"
#include "sample_eval.h"
#include "sample_input.h"
#include "scene_io.h"
#include "verbs.h"

namespace {

// Nine significant digits are enough for a float to be read back as the same value.
void PrintColor(const AColor& c) {
    std::printf("%.9g %.9g %.9g %.9g\n", static_cast<double>(c.r), static_cast<double>(c.g),
                static_cast<double>(c.b), static_cast<double>(c.a));
}

}  // namespace


int RunEval(Args& args, const GlobalOptions& global) {
    MapOptions mapOptions;
    bool swatch = false;
    TimeValue t = 0;
    while (!args.Empty()) {
        std::string a = args.Next();
        if (mapOptions.Take(a, args)) continue;
        if (a == "--swatch") swatch = true;
        else if (a == "--time") t = ParseTime(args.Value(a));
        else throw CliError("eval: unknown option '" + a + "'");
    }

    PluginHost host(global.pluginDir);
    std::unique_ptr<Scene> scene = mapOptions.Open(host);
    Texmap* map = scene->Map();

    if (swatch || SubMaps(map)->GetSubTexmap(0)) {
        PrintColor(EvalSwatch(map, t));
        return 0;
    }
    SourceColourEval eval(map, t);
    std::string line;
    long lineNo = 0;
    while (std::getline(std::cin, line)) {
        ++lineNo;
        // getline takes off only the \n, so text with CRLF line ends still carries a \r here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        AColor c;
        // A bad line ends the run; results of the lines before it are already printed.
        if (!ParseSampleLine(line, c))
            throw CliError("standard input, line " + std::to_string(lineNo) + ": expected four numbers R G B A, got '" +
                           line + "'");
        PrintColor(eval(c));
    }
    return 0;
}
