#pragma once

#include <QString>

// How an operation went, in every layer: done, failed with a one-line reason for the user,
// or cancelled by the user (nothing done, nothing to report). Functions that produce a value
// return a Result and write the value through a pointer only on success.
class Result
{
public:
    enum class State { Done, Failed, Cancelled };

    Result() = default; // done

    static Result failure(const QString &reason) { return Result(State::Failed, reason); }
    static Result cancelled() { return Result(State::Cancelled, QString()); }

    bool ok() const { return m_state == State::Done; }
    bool failed() const { return m_state == State::Failed; }
    bool isCancelled() const { return m_state == State::Cancelled; }
    explicit operator bool() const { return ok(); }
    State state() const { return m_state; }
    // Empty unless failed().
    const QString &reason() const { return m_reason; }

    // The same failure with `context` before its reason ("'rock.png': " + reason); a
    // success or a cancel passes through unchanged.
    Result prefixed(const QString &context) const
    {
        return failed() ? failure(context + m_reason) : *this;
    }

private:
    Result(State state, const QString &reason) : m_state(state), m_reason(reason) {}

    State m_state = State::Done;
    QString m_reason;
};
