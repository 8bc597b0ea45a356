#pragma once

// The program: prepares the platform, opens the database, builds the main window and its columns,
// runs the event loop and shuts down. Never returns; the process ends with exit code 0.
[[noreturn]] void startProgram(int argc, char** argv);

class QApplication;
// The program's locale is German: dates, numbers, the calendar and Qt's own dialog texts.
void useGermanLocale(QApplication& application);
