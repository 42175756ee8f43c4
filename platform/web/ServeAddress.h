#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

// Where the web side listens: [ADDR:]PORT, the address 127.0.0.1 unless
// given ("0.0.0.0" or an interface's address shares it; an IPv6 address in
// brackets).
struct ServeAddress
{
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 0;
    QString text() const;
};
std::optional<ServeAddress> ParseServeAddress(const QString &text, QString *error);
// Where another device opens a page served at `place`: the address itself,
// or, for one that means every interface, the machine's own addresses.
QStringList PageAddresses(const ServeAddress &place);
// A host and a port given apart (a dialog's fields) as [ADDR:]PORT: an IPv6
// address is put in brackets.
QString JoinServeAddress(const QString &host, const QString &port);
