#include "platform/AppSettings.h"

#include <QEvent>

#include <cmath>
#include <utility>

AppSettings::AppSettings(QObject* parent)
    : QObject(parent),
      m_settings(std::make_unique<QSettings>(QStringLiteral("Kavri"), QStringLiteral("Kavri")))
{}

AppSettings::AppSettings(const QString& iniPath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{}

AppSettings::~AppSettings() = default;

bool AppSettings::contains(QAnyStringView key) const
{
    return m_settings->contains(key);
}

QVariant AppSettings::value(QAnyStringView key) const
{
    return m_settings->value(key);
}

void AppSettings::setValue(QAnyStringView key, const QVariant& value)
{
    m_settings->setValue(key, value);
    Q_EMIT valueChanged(key.toString());
}

void AppSettings::remove(QAnyStringView key)
{
    m_settings->remove(key);
    Q_EMIT valueChanged(key.toString());
}

std::optional<QString> AppSettings::string(QAnyStringView key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return std::nullopt;
}

std::optional<bool> AppSettings::flag(QAnyStringView key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no"))
        return false;
    return std::nullopt;
}

std::optional<double> AppSettings::number(QAnyStringView key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

void AppSettings::sync()
{
    m_settings->sync();
}

void AppSettings::holdWrites()
{
    if (m_writesHeld)
        return;
    m_writesHeld = true;
    m_settings->installEventFilter(this);
}

void AppSettings::releaseWrites()
{
    if (!m_writesHeld)
        return;
    m_writesHeld = false;
    m_settings->removeEventFilter(this);
    if (std::exchange(m_writeHeldBack, false))
        m_settings->sync();
}

bool AppSettings::eventFilter(QObject* watched, QEvent* event)
{
    // QSettings writes its changes on the update request it posts to itself after the first change;
    // until that write happens it posts no other, so one held request holds every change after it.
    if (watched == m_settings.get() && event->type() == QEvent::UpdateRequest && m_writesHeld) {
        m_writeHeldBack = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString AppSettings::fileName() const
{
    return m_settings->fileName();
}
