#pragma once
// The channel-manager tests' common ground: the stand-in of the service with
// the account "hotel-login" / "secret", a connector and operations bound to
// it with the hotel code "H-1", the run's log, and the clock at 1 May 2024
// 12:00.
#include "../base/TestLog.h"
#include "TLConnectStandIn.h"
#include "base/net/cuDateTimeObject.h"
#include "channels/unTravelLineConnector.h"
#include "channels/unTravelLineProcs.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

inline TDateTime TravelLineTestClock()
{
    return EncodeDate(2024, 5, 1) + EncodeTime(12, 0);
}

// A price item valid on every weekday.
inline TTLPriceItem TravelLinePriceItem(TDateTime AFrom, TDateTime ATo, TMoney AValue)
{
    TTLPriceItem item;
    item.DateFrom = AFrom;
    item.DateTo = ATo;
    item.Value = AValue;
    return item;
}

// An XML text as its parts: each element with its namespace, name and
// attributes in order, its end, and each text that is not only white
// space. Two texts with equal parts are the same XML.
inline QStringList TravelLineXmlParts(const QByteArray &AXml)
{
    QStringList parts;
    QXmlStreamReader r(AXml);
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            QString part = u"<{" + r.namespaceUri() + u'}' + r.name();
            for (const QXmlStreamAttribute &a : r.attributes())
                part += u' ' + a.qualifiedName() + u"=\"" + a.value() + u'"';
            parts << part + u'>';
            break;
        }
        case QXmlStreamReader::EndElement:
            parts << u"</" + r.name() + u'>';
            break;
        case QXmlStreamReader::Characters:
            if (!r.isWhitespace())
                parts << QStringLiteral("text: ") + r.text();
            break;
        default:
            break;
        }
    }
    if (r.hasError())
        parts << QStringLiteral("error: ") + r.errorString();
    return parts;
}

// The values of one attribute on every element of that name, in order.
inline QStringList TravelLineXmlValues(const QByteArray &AXml, QStringView AElement,
                                       QStringView AAttribute)
{
    QStringList values;
    QXmlStreamReader r(AXml);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == AElement)
            values << r.attributes().value(AAttribute.toString()).toString();
    return values;
}

class TravelLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Service.Ready());
        TDateTimeObject::Instance().SetMachineClock(&TravelLineTestClock);
        Bind(Connector, Procs);
    }
    // Points a connector at the stand-in with the account, and its
    // operations at the hotel.
    void Bind(TTravelLineConnector &AConnector, TTravelLineProcs &AProcs) const
    {
        AConnector.SetHost(Service.Host());
        AConnector.SetUserName(QStringLiteral("hotel-login"));
        AConnector.SetPassword(QStringLiteral("secret"));
        AProcs.SetHotelCode(QStringLiteral("H-1"));
    }
    void TearDown() override
    {
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    // The only error line of the last operation.
    TTravelLineError OnlyError() const
    {
        EXPECT_EQ(Procs.Errors().size(), 1);
        return Procs.Errors().value(0);
    }
    // The body of the only call the service got.
    QByteArray OnlyCallBody() const
    {
        const QList<StandInRequest> calls = Service.Calls();
        EXPECT_EQ(calls.size(), 1);
        return calls.value(0).Body;
    }

    TestLog Log;
    TLConnectStandIn Service{QStringLiteral("hotel-login"), QStringLiteral("secret")};
    TTravelLineConnector Connector;
    TTravelLineProcs Procs{&Connector};
};
