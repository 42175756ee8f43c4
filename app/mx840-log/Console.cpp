/*
 * Puts the program's messages on standard error under its name.
 */
#include "Console.h"

void say(const QString &message)
{
    std::fprintf(stderr, "mx840-log: %s\n", qPrintable(message));
}

int fail(const QString &message, int status)
{
    say(message);
    return status;
}
