/*
 * Rewrites a compiler log line by line. An encoded place of the form "source:line" or
 * "source(line" becomes the source's file name and the line within that file. Any line that does
 * not fit this shape, or whose source has no name, passes through unchanged. NameSources splits
 * the log on '\n' and keeps a last line that has no newline.
 */
#include "CompilerLog.h"

#include <cctype>

namespace ffglex {

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Where a line's location starts: after leading blanks and a severity word
// such as "ERROR: ".
size_t LocationStart(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return line.size();
    size_t word = at;
    while (word < line.size() && std::isupper(static_cast<unsigned char>(line[word])) != 0) ++word;
    // Example: "ERROR: 3:300036" starts at '3'. Only an all-capitals word directly followed by ":
    // " is skipped.
    if (word > at && line.compare(word, 2, ": ") == 0) at = word + 2;
    return at;
}

std::string NameLine(const std::string& line, const std::vector<std::string>& sources) {
    const size_t start = LocationStart(line);
    size_t end = start;
    while (end < line.size() && IsDigit(line[end])) ++end;
    // The source number, then ":" or "(" and the line number.
    if (end == start || end - start > 6 || end + 1 >= line.size() || (line[end] != ':' && line[end] != '(') ||
        !IsDigit(line[end + 1]))
        return line;
    size_t lineEnd = end + 1;
    while (lineEnd < line.size() && IsDigit(line[lineEnd])) ++lineEnd;
    // At most nine digits, which keeps stol within the range of long.
    if (lineEnd - end - 1 > 9) return line;
    const long number = std::stol(line.substr(end + 1, lineEnd - end - 1));
    const size_t source = static_cast<size_t>(number / kLinesPerSource);
    if (source >= sources.size() || sources[source].empty()) return line;
    // The original separator is kept: "3(300036) : error" becomes "file(36) : error".
    return line.substr(0, start) + sources[source] + line[end] + std::to_string(number % kLinesPerSource) +
           line.substr(lineEnd);
}

}  // namespace

std::string NameSources(const std::string& log, const std::vector<std::string>& sources) {
    std::string named;
    size_t begin = 0;
    while (begin < log.size()) {
        size_t end = log.find('\n', begin);
        const bool last = end == std::string::npos;
        if (last) end = log.size();
        named += NameLine(log.substr(begin, end - begin), sources);
        if (!last) named += '\n';
        begin = end + 1;
    }
    return named;
}

}  // namespace ffglex
