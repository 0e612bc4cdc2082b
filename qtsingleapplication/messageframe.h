#pragma once

#include <QByteArray>
#include <QtGlobal>

// One message of the single-instance channel: a big-endian 32-bit length, then that many bytes.
// The receiving side takes the bytes as they arrive. Messages are short texts (a second start
// sends "raise_window_noop"), so a frame that announces more than maxPayloadSize is refused as
// soon as its length is known: a peer can never make the receiver hold more than the header and
// that many bytes. 4 KiB leaves room for any short text and keeps a held connection cheap.
class MessageFrame
{
public:
    enum State {
        Incomplete,
        Complete,
        TooLarge,
    };

    static constexpr int headerSize = 4;
    static constexpr quint32 maxPayloadSize = 4 * 1024;

    static QByteArray encode(const QByteArray &payload);

    // Takes bytes that follow those fed before and returns how many of them belong to the frame;
    // the rest, and anything fed once the frame is complete or refused, is not taken.
    int feed(const char *data, int size);
    // How many more bytes the frame needs; 0 once it is complete or refused.
    int bytesNeeded() const;

    State state() const { return m_state; }
    // The announced length, once the header is in.
    quint32 announcedSize() const { return m_announced; }
    // The message bytes, once complete.
    QByteArray payload() const { return m_state == Complete ? m_payload : QByteArray(); }
    // What the frame holds so far, header included.
    int heldSize() const { return m_header.size() + m_payload.size(); }

private:
    QByteArray m_header;
    QByteArray m_payload;
    quint32 m_announced = 0;
    State m_state = Incomplete;
};
