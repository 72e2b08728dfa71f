// Texts from files or requests, put on one line of the program's output so that what they hold is
// seen as it is: a control character (a newline, ESC) neither breaks the line nor acts on the
// terminal.
#pragma once
#include <string>

// In double quotes, with quotes, backslashes and control characters escaped (\", \\, \n, \t, \r,
// \xHH).
std::string QuotedText(const std::string& text);

// `text` as it is when it holds no control character and does not start with a double quote, else
// QuotedText: a list of names, one a line, stays byte for byte what it was for ordinary names and
// still tells every name apart.
std::string ShownLine(const std::string& text);
