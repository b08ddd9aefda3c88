#pragma once
#include <QByteArray>

// Sets (or unsets, with nullptr) an environment variable for a scope, restoring it after.
class EnvVar {
public:
    EnvVar(const char* name, const QByteArray* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    EnvVar(const char* name, const QByteArray& value) : EnvVar(name, &value) {}
    ~EnvVar() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};
