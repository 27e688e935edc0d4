#pragma once

#include <QMetaType>

// The turn state of a chat session.
enum class ChatTurnStatus
{
    ready,      // no turn runs; the composer may submit
    submitted,  // the user's message was added and sent; nothing came back yet
    streaming,  // the engine started answering
    cancelling, // the user asked to stop; waiting for the engine to end the turn
};

Q_DECLARE_METATYPE(ChatTurnStatus)
