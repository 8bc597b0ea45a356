#pragma once

// A password in the program's arguments stands in the process list (ps, /proc/PID/cmdline) for
// every user of the machine to read, however carefully windows and messages leave it out. Once
// the program has read its arguments it takes the password out of its own argument memory, as
// database clients do; the rest stays, so that the list still names the server.

// Removes the password from a server's connection URI (postgresql://user:password@host/db or
// ?password=… among its parameters), in place: the text gets shorter and the bytes after it become
// zero. False when it held none.
bool removePasswordInPlace(char* argument);
