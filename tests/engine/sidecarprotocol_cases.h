/*
 * Declares the protocol tests' case tables; each row holds a case name, the wire bytes and the
 * expected text, which outbound rows leave empty.
 */
#pragma once

#include <QByteArray>
#include <QList>

struct ProtocolCase
{
    const char* name;
    QByteArray raw;
    const char* expected;
};

QList<ProtocolCase> inboundCases();
QList<ProtocolCase> outboundCases();
