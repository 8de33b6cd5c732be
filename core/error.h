#pragma once

#include <QString>
#include <stdexcept>

namespace grave {

// The one exception type of the core: bad input, a file that cannot be read
// or written, a value that cannot be converted. The message is meant for the
// user and is shown as it stands.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

  private:
    QString message_;
};

}  // namespace grave
