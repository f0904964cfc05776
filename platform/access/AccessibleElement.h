#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace ravlo {

// A handle of one element of another application's accessibility tree (a text field, a
// window, an application). A value: copies share the backend's reference, which is released
// when the last copy goes. It may be kept and passed between threads; only the backend that
// made it can use it. A default-constructed handle refers to no element.
class AccessibleElement {
public:
    // What a backend keeps for one element. Backends derive from it.
    class Token {
    public:
        virtual ~Token() = default;
        // Whether both tokens denote the same element of the same application.
        virtual bool sameElement(const Token &other) const = 0;

        // The longest any single call about this element may wait for its answer
        // (250 ms unless changed). Read and set from any thread.
        std::chrono::milliseconds timeout() const { return std::chrono::milliseconds(timeoutMs_.load()); }
        void setTimeout(std::chrono::milliseconds timeout) { timeoutMs_.store(int(timeout.count())); }

    private:
        std::atomic<int> timeoutMs_{250};
    };

    AccessibleElement() = default;
    explicit AccessibleElement(std::shared_ptr<Token> token) : token_(std::move(token)) {}

    bool isNull() const { return !token_; }
    explicit operator bool() const { return !isNull(); }
    Token *token() const { return token_.get(); }

    friend bool operator==(const AccessibleElement &a, const AccessibleElement &b)
    {
        if (!a.token_ || !b.token_)
            return !a.token_ && !b.token_;
        return a.token_ == b.token_ || a.token_->sameElement(*b.token_);
    }

private:
    std::shared_ptr<Token> token_;
};

} // namespace ravlo
