#include "AppStoresFixture.h"
#include "theme/AppPalette.h"
#include "components/EngineStatusBadge.h"
#include "theme/FieldStyle.h"
#include "components/SidebarToggleButton.h"
#include "components/ViewFlag.h"
#include "components/OverlayMenuRow.h"
#include "platform/SettingsKeys.h"
#include "preview/FilePreview.h"
#include "preview/PreviewPlaceholder.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTextDocument>
#include <QTreeWidget>

// The stand-in panes: the callbacks and bindings the root window relies on.
class TestPanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void preview_publishesNoEditsAndFollowsEngine();
    void fieldStyle_followsAppearanceChange();

private:
    std::unique_ptr<AppStoresFixture> m_f;
    std::unique_ptr<ViewFlag> m_resizing;
    QStringList m_calls;
    std::function<void()> record(const QString& name)
    {
        return [this, name] { m_calls << name; };
    }
};

void TestPanes::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    m_resizing = std::make_unique<ViewFlag>();
    m_calls.clear();
}

void TestPanes::cleanup()
{
    m_resizing.reset();
    m_f.reset();
}

void TestPanes::preview_publishesNoEditsAndFollowsEngine()
{
    FilePreview preview(m_f->stores(), *m_resizing);
    const KavriPreviewCommandContext c = preview.commandContext();
    QVERIFY(!c.isEditing);
    QVERIFY(!c.canToggleEditMode);
    QVERIFY(!c.canSave);
    QCOMPARE(preview.statusBadge()->state(), SidecarState::stopped());
    m_f->sidecar->start(); // no engine here: it fails
    QTRY_VERIFY(m_f->sidecar->state().isFailed());
    QCOMPARE(preview.statusBadge()->state(), m_f->sidecar->state());
    QCOMPARE(preview.placeholder()->title(), QStringLiteral("No file selected"));
}

void TestPanes::fieldStyle_followsAppearanceChange()
{
    QApplication::setPalette(AppPalette::applicationPalette(false));
    QWidget window;
    auto* field = new QLineEdit(&window);
    FieldStyle::install(field);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,").arg(c.red()).arg(c.green()).arg(c.blue());
    };
    QVERIFY(field->styleSheet().contains(rgba(AppPalette::input().light())));
    QApplication::setPalette(AppPalette::applicationPalette(true));
    QTRY_VERIFY(field->styleSheet().contains(rgba(AppPalette::input().dark())));
    QApplication::setPalette(AppPalette::applicationPalette(false));
    QTRY_VERIFY(field->styleSheet().contains(rgba(AppPalette::input().light())));
}

QTEST_MAIN(TestPanes)
#include "tst_panes.moc"
