#pragma once

// The desktop session's question before a logout, as the unsaved-edits guard needs it: the app adapts
// QSessionManager to it, and a test stands in for the session manager, which no test can create.
class LogoutRequest
{
public:
    virtual ~LogoutRequest() = default;

    // Whether the user may be asked now (the session manager may say no, or grant it after others).
    virtual bool allowsInteraction() = 0;
    // Done asking: the session manager may let the next application ask.
    virtual void release() = 0;
    // Stops the logout.
    virtual void cancel() = 0;
};
