/*
 * Reads text from the X clipboard or the primary selection over a private XCB connection, without
 * Qt. readText opens a Session, which connects, creates a hidden input-only window and interns the
 * atoms, then asks the selection owner for the text in each form in turn. request converts the
 * selection into a property of that window, waits for the SelectionNotify, reads the property in
 * chunks, and follows the INCR protocol when the owner sends in increments. Every wait goes
 * through next, which polls in short slices so the deadline or the stop flag ends it. Without XCB
 * support, readText reports noDisplay.
 */
#include "platform/X11Clipboard.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <optional>

#if defined(KAVRI_HAVE_XCB)
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#endif

namespace X11Clipboard {

#if !defined(KAVRI_HAVE_XCB)

bool isAvailable()
{
    return false;
}

Read readText(Selection, int, const std::atomic_bool&)
{
    return {};
}

#else

namespace {

// XCB replies and events are malloc'ed and must be released with free; this pointer does so on
// every return path.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> owned(T* reply)
{
    return Reply<T>(reply, &std::free);
}

class Session
{
public:
    Session(Selection selection, int answerLimitMs, const std::atomic_bool& stop)
        : m_answerLimitMs(answerLimitMs), m_stop(stop)
    {
        int screenNumber = 0;
        // A null display name takes the display from the environment and reports the default
        // screen's number.
        m_connection = xcb_connect(nullptr, &screenNumber);
        // xcb_connect returns a connection object even on failure; m_ready stays false, and the
        // destructor still disconnects it.
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        // Walks the screen list to the default screen; data is null if the list ran out first.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (!screens.data)
            return;
        // A window of its own to receive the text on, never shown; it hears of changes of its
        // properties, which is how the owner's increments are told.
        m_window = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        // PRIMARY is a predefined atom, while CLIPBOARD has to be interned by name.
        m_clipboard = selection == Selection::primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : atom("CLIPBOARD");
        m_property = atom("KAVRI_PASTED_TEXT");
        m_incremental = atom("INCR");
        m_ready = m_clipboard != XCB_ATOM_NONE && m_property != XCB_ATOM_NONE;
    }
    ~Session()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    Q_DISABLE_COPY_MOVE(Session)

    bool isReady() const { return m_ready; }

    xcb_atom_t atom(const char* name)
    {
        const auto reply = owned(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        // A failed interning yields XCB_ATOM_NONE, which the callers treat as unusable.
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    bool hasOwner()
    {
        const auto reply = owned(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
        return reply && reply->owner != XCB_WINDOW_NONE;
    }

    // The owner's answer to a request for the text as `target`: the bytes, or nothing when it offers
    // none in that form.
    std::optional<QByteArray> request(xcb_atom_t target, Outcome& failure)
    {
        // The property is cleared first, so a value left from an earlier form is not read as this
        // answer.
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
        // Flushing sends the request before the wait; otherwise it could sit in XCB's buffer until
        // the deadline.
        xcb_flush(m_connection);
        const auto answer = awaitEvent<xcb_selection_notify_event_t>(
            XCB_SELECTION_NOTIFY, [this](const xcb_selection_notify_event_t& notify) {
                // Only the notify for this window and this selection counts; any other event is
                // discarded.
                return notify.requestor == m_window && notify.selection == m_clipboard;
            });
        if (!answer) {
            failure = Outcome::noAnswer;
            return std::nullopt;
        }
        // A NONE property is the owner's refusal of this form, reported as noText so readText
        // tries the next form.
        if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_ATOM_NONE) {
            failure = Outcome::noText;
            return std::nullopt;
        }
        xcb_atom_t type = XCB_ATOM_NONE;
        std::optional<QByteArray> bytes = property(type, failure);
        // A plain answer, or a failed read, returns at once.
        if (!bytes || type != m_incremental)
            return bytes;
        // A long text comes in increments: each time the property is taken (deleted), the owner puts
        // the next one there, and an empty one ends it.
        QByteArray whole;
        // Deleting the INCR property tells the owner to start sending pieces.
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_flush(m_connection);
        for (;;) {
            const auto newValue = awaitEvent<xcb_property_notify_event_t>(
                XCB_PROPERTY_NOTIFY, [this](const xcb_property_notify_event_t& event) {
                    // Only new values count; the deletions this code makes also raise property
                    // events, and those are skipped.
                    return event.window == m_window && event.atom == m_property &&
                           event.state == XCB_PROPERTY_NEW_VALUE;
                });
            if (!newValue) {
                failure = Outcome::noAnswer;
                return std::nullopt;
            }
            std::optional<QByteArray> piece = property(type, failure);
            if (!piece)
                return std::nullopt;
            xcb_delete_property(m_connection, m_window, m_property);
            xcb_flush(m_connection);
            // Each piece is deleted to ask for the next, and an empty piece ends the transfer.
            if (piece->isEmpty())
                return whole;
            whole += *piece;
        }
    }

private:
    // The next event of `type` that `wanted` takes (any other is passed over), or nothing as next() gives.
    template <typename Event, typename Wanted>
    Reply<xcb_generic_event_t> awaitEvent(uint8_t type, Wanted wanted)
    {
        for (;;) {
            auto event = next();
            // The top bit of response_type marks events sent by another client, so it is masked
            // off to match those too.
            if (!event || ((event->response_type & 0x7f) == type &&
                           wanted(*reinterpret_cast<const Event*>(event.get()))))
                return event;
        }
    }

    // The next event, or nothing once the owner has been silent too long, the read was stopped or
    // the connection broke.
    Reply<xcb_generic_event_t> next()
    {
        // The deadline restarts for each event, so answerLimitMs bounds the gap between answers,
        // not the whole transfer.
        const QDeadlineTimer deadline(m_answerLimitMs);
        for (;;) {
            // Queued events are taken before polling, because XCB may already have read them from
            // the socket, and the descriptor would then not show readable.
            if (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
                return owned(event);
            if (xcb_connection_has_error(m_connection) || m_stop.load() || deadline.hasExpired())
                return owned<xcb_generic_event_t>(nullptr);
            // Short waits, so a stop is seen soon.
            pollfd watched{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            // Waits 1 to 100 ms: 250 ms left gives 100, and 40 ms left gives 40.
            const int waitMs = int(std::min<qint64>(100, std::max<qint64>(1, deadline.remainingTime())));
            // A poll interrupted by a signal is retried; any other failure ends the read.
            if (::poll(&watched, 1, waitMs) < 0 && errno != EINTR)
                return owned<xcb_generic_event_t>(nullptr);
        }
    }

    // The property's whole value, read in pieces of a few megabytes; it stays in place.
    std::optional<QByteArray> property(xcb_atom_t& type, Outcome& failure)
    {
        // get_property counts offset and length in 32-bit words, so each reply carries up to 4
        // MiB.
        constexpr uint32_t pieceWords = 1024 * 1024;
        QByteArray bytes;
        uint32_t offsetWords = 0;
        for (;;) {
            xcb_generic_error_t* error = nullptr;
            const auto reply = owned(
                xcb_get_property_reply(m_connection,
                                       xcb_get_property(m_connection, 0, m_window, m_property,
                                                        XCB_GET_PROPERTY_TYPE_ANY, offsetWords, pieceWords),
                                       &error));
            // The error detail is not used; a null reply alone decides the failure.
            std::free(error);
            if (!reply) {
                failure = Outcome::noAnswer;
                return std::nullopt;
            }
            type = reply->type;
            const int length = xcb_get_property_value_length(reply.get());
            // The property is read without deleting it; request deletes it itself when the INCR
            // protocol needs that.
            bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
            // bytes_after is zero once the last chunk has been read.
            if (reply->bytes_after == 0)
                return bytes;
            // Every chunk before the last is a full 4 MiB, so dividing its length by 4 gives the
            // exact next offset.
            offsetWords += uint32_t(length) / 4;
        }
    }

    int m_answerLimitMs;
    // Held by reference; readText's caller owns the flag for the whole read.
    const std::atomic_bool& m_stop;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incremental = XCB_ATOM_NONE;
    bool m_ready = false;
};

} // namespace

bool isAvailable()
{
    return true;
}

Read readText(Selection selection, int answerLimitMs, const std::atomic_bool& stop)
{
    Session session(selection, answerLimitMs, stop);
    // Covers a failed connection, a missing screen and uninterned atoms alike.
    if (!session.isReady())
        return {Outcome::noDisplay, {}};
    if (!session.hasOwner())
        return {Outcome::noText, {}};
    // The forms a plain text is offered in, best first; the last is Latin-1.
    const char* const forms[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"};
    for (const char* form : forms) {
        Outcome failure = Outcome::noText;
        // STRING is a predefined atom, while the other forms are interned by name.
        const xcb_atom_t target =
            std::strcmp(form, "STRING") == 0 ? xcb_atom_t(XCB_ATOM_STRING) : session.atom(form);
        // A form whose atom cannot be interned is skipped.
        if (target == XCB_ATOM_NONE)
            continue;
        std::optional<QByteArray> bytes = session.request(target, failure);
        if (bytes) {
            QString text =
                target == XCB_ATOM_STRING ? QString::fromLatin1(*bytes) : QString::fromUtf8(*bytes);
            return {Outcome::text, std::move(text)};
        }
        // A refused form leads to the next one; a silent owner, a broken connection or a stop ends
        // the read as noAnswer.
        if (failure != Outcome::noText || stop.load())
            return {Outcome::noAnswer, {}};
    }
    // The owner refused every form.
    return {Outcome::noText, {}};
}

#endif

} // namespace X11Clipboard
