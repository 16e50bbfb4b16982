// Runs a piece of the program with standard input fed from a string and
// standard output caught, as a user's console would see them.
#pragma once

#include <functional>
#include <string>

// Standard input holds `input` (then end of input) while `body` runs; the
// bytes written to standard output are returned. Exceptions from `body`
// pass through once the console is back in place.
std::string RunWithConsole(const std::string& input, const std::function<void()>& body);

// The bytes written to standard error while `body` runs.
std::string RunWithStandardError(const std::function<void()>& body);
