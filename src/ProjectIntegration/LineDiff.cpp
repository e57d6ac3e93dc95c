/*
 * Compares two texts line by line and renders the difference in unified form. unifiedDiff formats
 * what hunks returns; hunks splits both texts, gets one script for the whole of them from
 * editScript and cuts it into groups of changes with context around them. editScript must call
 * Search::run before walkBack, which relies on the stride and checkpoints that run leaves behind.
 * Past maxEditDistance the script simply removes every old line and adds every new one.
 */
#include "ProjectIntegration/LineDiff.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qm::LineDiff {
namespace {

using Lines = std::vector<std::string>;

/// The forward passes of Myers' algorithm over a V array indexed by diagonal k at V[k + offset].
/// The way back needs V as it stood at the start of every pass; instead of keeping one copy per pass (memory
/// D·(N+M)), the search keeps a copy every `stride` passes and replays a block of passes when going back over it.
class Search {
public:
    Search(const Lines& oldLines, const Lines& newLines)
        : a_(oldLines), b_(newLines), n_(static_cast<std::int64_t>(oldLines.size())),
          m_(static_cast<std::int64_t>(newLines.size())), max_(n_ + m_) {}

    /// Runs the forward passes; the edit distance, or none past maxEditDistance.
    std::optional<std::int64_t> run() {
        // Indices 0 to 2·max_ hold diagonals -max_ to max_; the one slot more lets pass 0 read
        // diagonal 1 even if max_ is 0. The zeros matter, as pass 0 takes its starting x from
        // there.
        std::vector<std::int64_t> v(static_cast<std::size_t>(2 * max_ + 2), 0);
        const std::int64_t limit = std::min(max_, maxEditDistance);
        // A square root balances the two costs: with a limit of 100 the stride is 10, giving at
        // most 11 checkpoints and at most 10 replayed passes held at a time.
        stride_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::sqrt(static_cast<double>(limit))));
        for (std::int64_t d = 0; d <= limit; ++d) {
            if (d % stride_ == 0)
                checkpoints_.push_back(slice(v, d));
            // Passes go up by one edit at a time, so the first to reach the end gives the shortest
            // script.
            if (pass(v, d))
                return d;
        }
        return std::nullopt;
    }

    /// The script, walking back from (N, M) through the passes of distance `distance`.
    std::vector<Line> walkBack(std::int64_t distance) {
        std::vector<Line> reversed;
        std::int64_t x = n_;
        std::int64_t y = m_;
        std::int64_t d = distance;
        while (d >= 0) {
            // With a stride of 10 and d = 23, the block starts at 20 and comes from checkpoint 2.
            // Passes 20 to 22 are replayed, and the walk then goes back over 23 to 20.
            const std::int64_t blockStart = (d / stride_) * stride_;
            // Replay the block from its checkpoint, keeping V at the start of each of its passes.
            std::vector<std::vector<std::int64_t>> starts;
            std::vector<std::int64_t> v(static_cast<std::size_t>(2 * max_ + 2), 0);
            restore(v, checkpoints_[static_cast<std::size_t>(blockStart / stride_)], blockStart);
            for (std::int64_t p = blockStart; p <= d; ++p) {
                starts.push_back(slice(v, p));
                // Pass d itself isn't run: the walk back needs only the V it started from.
                if (p < d)
                    pass(v, p);
            }
            for (; d >= blockStart; --d) {
                const auto& saved = starts[static_cast<std::size_t>(d - blockStart)];
                auto savedAt = [&](std::int64_t k) { return saved[static_cast<std::size_t>(k + d + 1)]; };
                const std::int64_t k = x - y;
                // This must make the same choice as pass(), ties included, or the walk would leave
                // the path the forward search took.
                const bool down = k == -d || (k != d && savedAt(k - 1) < savedAt(k + 1));
                const std::int64_t prevK = down ? k + 1 : k - 1;
                const std::int64_t prevX = savedAt(prevK);
                const std::int64_t prevY = prevX - prevK;
                // Goes back over the matching lines that followed this pass's edit, until only the
                // edit separates the position from the previous one.
                while (x > prevX && y > prevY) {
                    reversed.push_back({Line::Kind::context, a_[static_cast<std::size_t>(x - 1)]});
                    --x;
                    --y;
                }
                // Pass 0 has no edit before it. There prevX is 0 and prevY is -1, so the loop
                // above runs back to the start of both texts, and the -1 is never used as an
                // index.
                if (d > 0) {
                    if (x == prevX)
                        reversed.push_back({Line::Kind::added, b_[static_cast<std::size_t>(y - 1)]});
                    else
                        reversed.push_back({Line::Kind::removed, a_[static_cast<std::size_t>(x - 1)]});
                }
                x = prevX;
                y = prevY;
            }
        }
        std::reverse(reversed.begin(), reversed.end());
        return reversed;
    }

private:
    std::int64_t& at(std::vector<std::int64_t>& v, std::int64_t k) const {
        return v[static_cast<std::size_t>(k + max_)];
    }

    /// One forward pass; true when it reaches the end of both texts.
    bool pass(std::vector<std::int64_t>& v, std::int64_t d) const {
        // Diagonals of one pass differ by 2, so it reads only values of the other parity, which
        // this pass doesn't write. That is why V can be updated in place.
        for (std::int64_t k = -d; k <= d; k += 2) {
            // Either steps down from k + 1 (a line added, x unchanged) or right from k - 1 (a line
            // removed, x + 1), whichever gets further; the outermost diagonals have one choice.
            // For old "A", "B" and new "B", pass 1 on k = 1 starts at x = 1, y = 0, matches "B"
            // and ends at (2, 1), so the distance is 1.
            std::int64_t x = (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
            std::int64_t y = x - k;
            while (x < n_ && y < m_ && a_[static_cast<std::size_t>(x)] == b_[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            at(v, k) = x;
            if (x >= n_ && y >= m_)
                return true;
        }
        return false;
    }

    /// The diagonals pass d reads, -(d+1) … d+1; the others are still 0 or not read before pass d.
    std::vector<std::int64_t> slice(std::vector<std::int64_t>& v, std::int64_t d) const {
        std::vector<std::int64_t> out;
        out.reserve(static_cast<std::size_t>(2 * d + 3));
        // Diagonals beyond max_ have no place in V but still get a 0, so that diagonal k is found
        // at index k + d + 1 for every d.
        for (std::int64_t k = -d - 1; k <= d + 1; ++k)
            out.push_back(std::abs(k) <= max_ ? at(v, k) : 0);
        return out;
    }

    // `d` must be the pass the slice was taken for, as it fixes which diagonal each index means.
    void restore(std::vector<std::int64_t>& v, const std::vector<std::int64_t>& saved, std::int64_t d) const {
        for (std::int64_t k = -d - 1; k <= d + 1; ++k)
            if (std::abs(k) <= max_)
                at(v, k) = saved[static_cast<std::size_t>(k + d + 1)];
    }

    // Held by reference, so both vectors must outlive the search.
    const Lines& a_;
    const Lines& b_;
    std::int64_t n_;
    std::int64_t m_;
    std::int64_t max_;
    std::int64_t stride_ = 1;
    std::vector<std::vector<std::int64_t>> checkpoints_;
};

} // namespace

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    // An empty text has no lines, but "a\n" gives "a" and "". A final line break thus shows up as
    // a last empty line, and adding or dropping it counts as a change.
    if (text.empty())
        return out;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

std::vector<Line> editScript(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines) {
    if (oldLines.empty() && newLines.empty())
        return {};
    Search search(oldLines, newLines);
    if (auto distance = search.run())
        return search.walkBack(*distance);
    std::vector<Line> script;
    script.reserve(oldLines.size() + newLines.size());
    for (const auto& line : oldLines)
        script.push_back({Line::Kind::removed, line});
    for (const auto& line : newLines)
        script.push_back({Line::Kind::added, line});
    return script;
}

std::vector<Hunk> hunks(std::string_view oldText, std::string_view newText, int context) {
    const auto script = editScript(lines(oldText), lines(newText));
    std::vector<Hunk> out;
    if (script.empty())
        return out;
    const std::int64_t length = static_cast<std::int64_t>(script.size());
    const std::int64_t c = std::max(context, 0);

    // The (old, new) line numbers of each script line, taken just before it.
    std::vector<std::pair<std::int64_t, std::int64_t>> numbers;
    numbers.reserve(script.size());
    std::int64_t oldNumber = 1;
    std::int64_t newNumber = 1;
    for (const auto& line : script) {
        numbers.emplace_back(oldNumber, newNumber);
        if (line.kind != Line::Kind::added)
            ++oldNumber;
        if (line.kind != Line::Kind::removed)
            ++newNumber;
    }

    auto isChange = [&](std::int64_t i) { return script[static_cast<std::size_t>(i)].kind != Line::Kind::context; };
    std::int64_t i = 0;
    while (true) {
        while (i < length && !isChange(i))
            ++i;
        if (i >= length)
            break;
        const std::int64_t first = i;
        const std::int64_t start = std::max<std::int64_t>(first - c, 0);
        std::int64_t last = first;
        // Changes with at most 2·c context lines between them share a hunk. With c = 3, changes at
        // 10 and 17 are joined; with the second at 18, the loop breaks at 17, the first hunk ends
        // after 13 and the next starts at 15, so hunks don't overlap.
        for (std::int64_t j = first; j < length; ++j) {
            if (isChange(j))
                last = j;
            else if (j > last + 2 * c)
                break;
        }
        const std::int64_t end = std::min(last + c + 1, length);
        Hunk hunk;
        for (std::int64_t j = start; j < end; ++j) {
            const auto& line = script[static_cast<std::size_t>(j)];
            hunk.lines.push_back(line);
            if (line.kind != Line::Kind::added)
                ++hunk.oldCount;
            if (line.kind != Line::Kind::removed)
                ++hunk.newCount;
        }
        const auto [oldAt, newAt] = numbers[static_cast<std::size_t>(start)];
        // A side without lines is given the number of the line before it, so adding two lines to
        // an empty text reads "@@ -0,0 +1,2 @@".
        hunk.oldStart = hunk.oldCount == 0 ? oldAt - 1 : oldAt;
        hunk.newStart = hunk.newCount == 0 ? newAt - 1 : newAt;
        out.push_back(std::move(hunk));
        // A further change would lie more than 2·c + 1 lines after `last`, so none can remain once
        // the trailing context reaches the end.
        if (last + c + 1 >= length)
            break;
        i = end;
    }
    return out;
}

std::string Hunk::header() const {
    return "@@ -" + std::to_string(oldStart) + "," + std::to_string(oldCount) + " +" + std::to_string(newStart) + "," +
           std::to_string(newCount) + " @@";
}

std::string unifiedDiff(std::string_view oldText, std::string_view newText, std::string_view path, int context) {
    const auto found = hunks(oldText, newText, context);
    if (found.empty())
        return {};
    std::string out;
    // An empty old text is shown as a new file; an empty new text still gets the path on its "+++"
    // line.
    out += oldText.empty() ? std::string("--- /dev/null\n") : "--- a/" + std::string(path) + "\n";
    out += "+++ b/" + std::string(path) + "\n";
    for (const auto& hunk : found) {
        out += hunk.header();
        out += '\n';
        for (const auto& line : hunk.lines) {
            out += line.kind == Line::Kind::context ? ' ' : line.kind == Line::Kind::added ? '+' : '-';
            out += line.text;
            out += '\n';
        }
    }
    return out;
}

} // namespace qm::LineDiff
