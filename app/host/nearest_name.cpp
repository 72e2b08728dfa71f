#include "app/host/nearest_name.h"

#include <algorithm>

namespace {

// Optimal string alignment distance: edits, with a swap of two neighbours as one.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::string NearestName(const std::string& typed, const std::vector<std::string>& known) {
    // Past about a third of the word the nearest name is a guess, not a correction.
    const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 3);
    std::string best;
    std::size_t bestDistance = allowed + 1;
    for (const std::string& k : known) {
        if (k.empty() || k == typed) continue;
        std::size_t d = EditDistance(typed, k);
        // A name that starts with what was typed is what the person was typing.
        if (k.size() > typed.size() && typed.size() >= 3 && k.compare(0, typed.size(), typed) == 0)
            d = std::min(d, allowed);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

std::string DidYouMean(const std::string& typed, const std::vector<std::string>& known) {
    std::string n = NearestName(typed, known);
    return n.empty() ? "" : "; did you mean " + n + "?";
}
