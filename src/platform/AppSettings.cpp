#include "platform/AppSettings.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QEvent>
#include <QStandardPaths>

#include <cmath>
#include <utility>

namespace {

// Where QSettings keeps organisation "Kavri", application "Kavri" in its native format, which on Linux
// is this INI file. Named here so that nothing else (the system-wide fallbacks QSettings would also
// read) is ever opened.
QString userSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kavri/Kavri.conf");
}

} // namespace

AppSettings::AppSettings(QObject* parent) : AppSettings(userSettingsPath(), parent) {}

AppSettings::AppSettings(const QString& iniPath, QObject* parent) : QObject(parent), m_fileName(iniPath)
{
    if (fileUsable()) {
        m_settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
        m_settings->installEventFilter(this);
    } else
        kavriLog(QStringLiteral("[AppSettings] not a settings file, settings kept for this run only: ") +
                 loggableText(iniPath));
}

bool AppSettings::fileUsable() const
{
    const RegularFile file = RegularFile::open(m_fileName);
    if (file.refusal() == RegularFile::Refusal::missing)
        return true; // written anew, through a file beside it renamed into place
    return file.isOpen() && file.size() <= fileLimit;
}

AppSettings::~AppSettings() = default;

bool AppSettings::contains(QAnyStringView key) const
{
    return m_settings ? m_settings->contains(key) : m_inMemory.contains(key.toString());
}

QVariant AppSettings::value(QAnyStringView key) const
{
    return m_settings ? m_settings->value(key) : m_inMemory.value(key.toString());
}

void AppSettings::setValue(QAnyStringView key, const QVariant& value)
{
    if (m_settings)
        m_settings->setValue(key, value);
    else
        m_inMemory.insert(key.toString(), value);
    Q_EMIT valueChanged(key.toString());
}

void AppSettings::remove(QAnyStringView key)
{
    if (m_settings)
        m_settings->remove(key);
    else
        m_inMemory.remove(key.toString());
    Q_EMIT valueChanged(key.toString());
}

std::optional<QString> AppSettings::string(QAnyStringView key) const
{
    const QVariant v = value(key);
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
    const QVariant v = value(key);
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
    const QVariant v = value(key);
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
    // QSettings reads the file again before it writes when it changed: a pipe put there since would
    // block the window.
    if (m_settings && fileUsable())
        m_settings->sync();
}

void AppSettings::holdWrites()
{
    m_writesHeld = true;
}

void AppSettings::releaseWrites()
{
    if (!m_writesHeld)
        return;
    m_writesHeld = false;
    if (std::exchange(m_writeHeldBack, false))
        sync();
}

bool AppSettings::eventFilter(QObject* watched, QEvent* event)
{
    // QSettings writes its changes on the update request it posts to itself after the first change;
    // until that write happens it posts no other, so one held request holds every change after it. The
    // write reads the file first when it changed, so a pipe put there since holds the changes too.
    if (watched == m_settings.get() && event->type() == QEvent::UpdateRequest &&
        (m_writesHeld || !fileUsable())) {
        m_writeHeldBack = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString AppSettings::fileName() const
{
    return m_fileName;
}
