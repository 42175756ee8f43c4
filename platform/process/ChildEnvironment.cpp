/*
 * Builds a child's environment from this process's environ, keeping each "NAME=value" entry whose
 * name, the part before the first '=', IsSecretVariable does not flag.
 */
#include "ChildEnvironment.h"

extern char **environ;

bool IsSecretVariable(const QByteArray &name)
{
    if (!name.startsWith("MX840_"))
        return false;
    for (const char *ending : {"_PASSWORD", "_TOKEN", "_SECRET", "_KEY"})
        if (name.endsWith(ending))
            return true;
    return false;
}

QByteArrayList ChildEnvironment()
{
    QByteArrayList variables;
    // A null environ ends the loop at once, as its terminating null entry does.
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray variable(*entry);
        if (!IsSecretVariable(variable.left(variable.indexOf('='))))
            variables << variable;
    }
    return variables;
}
