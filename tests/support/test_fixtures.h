#pragma once

// Fixtures many suites share.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace grave::test {

// A test with a folder of its own, removed after it.
class TempFolderTest : public ::testing::Test {
  public:
    // `name` in the test's folder.
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// An environment variable set to `value` while this lives; then it is as it
// was before, set or not.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};

}  // namespace grave::test
