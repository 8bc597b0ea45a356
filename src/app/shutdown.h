#pragma once

// Releases every window, control, database and buffer, and ends the process with exit code 0.
[[noreturn]] void shutdownProgram();
