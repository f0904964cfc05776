#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace ravlo::testing {

// Collects the Qt log messages written while it exists (one capture at a time, on the
// test's thread), then puts the previous handler back.
class LogCapture {
public:
    struct Message {
        QtMsgType type;
        std::string category;
        std::string text;
    };

    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::handle)) { current_ = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The texts of the messages of one type in one category, in the order written.
    std::vector<std::string> texts(QtMsgType type, const std::string &category) const
    {
        std::vector<std::string> result;
        for (const Message &message : messages)
            if (message.type == type && message.category == category)
                result.push_back(message.text);
        return result;
    }

    // The texts of the warnings logged in the application's category.
    std::vector<std::string> appWarnings() const { return texts(QtWarningMsg, "app"); }

    std::vector<Message> messages;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        current_->messages.push_back({type, context.category ? context.category : "", text.toStdString()});
    }

    static inline LogCapture *current_ = nullptr;
    QtMessageHandler previous_;
};

} // namespace ravlo::testing
