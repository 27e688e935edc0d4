#pragma once

#include <QString>

// What the banner above the composer says, and which action it offers: open the settings, sign in,
// nothing, or switch to own keys / add credits. Two notices are equal when kind and message are, so a
// new message redraws the banner.
struct ComposerNoticeModel
{
    enum class Kind
    {
        settings,
        signIn,
        plain,
        outOfCredits
    };

    Kind kind = Kind::plain;
    QString message;

    friend bool operator==(const ComposerNoticeModel&, const ComposerNoticeModel&) = default;
};
