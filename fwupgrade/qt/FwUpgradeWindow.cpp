/*
 * Builds the Qt widgets from the TFirmWareUG model, places each one at its control's geometry and
 * ties it to the model through ViewBinder, and builds the menu bar from MainMenu1. Every entry
 * point passes through RunEvent: bound widget actions, the Qt timer, the port's receive and
 * hang-up events, the first show and the close. RunEvent runs the handler, shows any
 * std::exception it throws in an error box, and then shows the model. Showing the model refreshes
 * the bound widgets and starts or stops the Qt timer to match the model's Timer1. The same refresh
 * also runs before each modal box.
 */
#include "fwupgrade/qt/FwUpgradeWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <exception>

#include "forms/Dialogs.h"
#include "forms/qt/GaugeView.h"
#include "forms/qt/MemoView.h"
#include "forms/qt/QtDialogs.h"
#include "fwupgrade/FwUpgradeProgram.h"
#include "serial/Comm.h"

namespace fwug {

namespace {

// The model's Left, Top, Width and Height are taken in the parent's coordinates.
void Place(QWidget *w, const TControl &c) {
    w->setGeometry(c.Left, c.Top, c.Width, c.Height);
}

} // namespace

TFwUpgradeWindow::TFwUpgradeWindow(TFwUpgradeProgram &program, QtDialogs *dialogs, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      Program(program), Dialogs(dialogs), Binder([this](const ViewBinder::Action &a) { RunEvent(a); }) {
    setObjectName("FirmWareUG");
    BuildWidgets();
    BuildMenus();
    // The design's client area below the menu bar, measured once it has its menus.
    setFixedSize(Program.Form().Width, Program.Form().Height + menuBar()->sizeHint().height());
    // WirePort wraps the handlers the program already set on its port, so it must run after the
    // program is built.
    WirePort();
    Timer1 = new QTimer(this);
    connect(Timer1, &QTimer::timeout, this, [this] { RunEvent([this] { Program.Tick(); }); });
    // Exit closes the window, which in turn runs closeEvent and Program.Close.
    Program.Context().CloseWindow = [this] { close(); };
    if (Dialogs) {
        Dialogs->SetParent(this);
        Dialogs->SetBeforeModal([this] { ShowModel(); });
    }
    // The window shows the model once before it is on the screen.
    ShowModel();
}

TFwUpgradeWindow::~TFwUpgradeWindow() {
    // The dialogs are built before the window in main and outlive it, so they must not keep hooks
    // into it.
    if (Dialogs) {
        Dialogs->SetBeforeModal(nullptr);
        Dialogs->SetParent(nullptr);
    }
}

// A speed button becomes a QToolButton that is auto-raised when the model's button is Flat. Each
// button is recorded in Buttons for Widget().
void TFwUpgradeWindow::MakeButton(TButton &b, QWidget *parent, bool speed) {
    QAbstractButton *w = nullptr;
    if (speed) {
        auto *t = new QToolButton(parent);
        t->setAutoRaise(b.Flat);
        w = t;
    } else {
        w = new QPushButton(parent);
    }
    Place(w, b);
    Binder.Bind(b, w);
    Buttons[&b] = w;
}

void TFwUpgradeWindow::BuildWidgets() {
    TFirmWareUG &f = Program.Form();
    auto *central = new QWidget(this);
    setCentralWidget(central);

    auto *panel = new QFrame(central);
    panel->setFrameShape(QFrame::StyledPanel);
    Place(panel, f.Panel1);
    MakeButton(f.SpdBtnDownLoad, panel, true);
    MakeButton(f.SpdBtnVerify, panel, true);
    MakeButton(f.SpdBtnExit, panel, true);
    // A panel used as a label.
    DevLabel = new QLabel(panel);
    DevLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    DevLabel->setAlignment(Qt::AlignCenter);
    Place(DevLabel, f.DevLabel);
    Binder.Bind(f.DevLabel, DevLabel);

    auto *group = new QGroupBox(QtText(f.GroupBox1.Caption), central);
    Place(group, f.GroupBox1);
    auto *label9 = new QLabel(group);
    Place(label9, f.Label9);
    Binder.Bind(f.Label9, label9);
    ComboBoxCOM = new QComboBox(group);
    Place(ComboBoxCOM, f.ComboBoxCOM);
    Binder.Bind(f.ComboBoxCOM, ComboBoxCOM);
    MakeButton(f.BitBtnFind, group, false);
    MakeButton(f.BitBtnFresh, group, false);

    // Its popup menu PopupMenu1 comes with it.
    InfoMemo = new MemoView(central);
    InfoMemo->SetWrap(false);
    Place(InfoMemo, f.InfoMemo);
    Binder.Bind(f.InfoMemo, InfoMemo);

    ProgressBar1 = new GaugeView(central);
    Place(ProgressBar1, f.ProgressBar1);
    Binder.Bind(f.ProgressBar1, ProgressBar1);
    ProgressBar1->setTextVisible(false);
}

// Two levels are built: each top item becomes a menu, and each of its items becomes a bound
// action.
void TFwUpgradeWindow::BuildMenus() {
    for (TMenuItem *top : Program.Form().MainMenu1.Items) {
        QMenu *menu = menuBar()->addMenu(QtText(top->Caption));
        Actions[top] = menu->menuAction();
        for (TMenuItem *item : top->Items) {
            QAction *a = menu->addAction(QString());
            Binder.Bind(*item, a);
            Actions[item] = a;
        }
    }
}

void TFwUpgradeWindow::WirePort() {
    // The port's events are entry points too: wrap the handlers the program
    // wired so each one is guarded and followed by showing the model.
    TComm &comm = Program.Comm();
    // The old handler is captured by value before it is replaced, so the wrapper calls the
    // program's handler and not itself.
    auto receive = comm.OnReceiveData;
    comm.OnReceiveData = [this, receive](TComm &c, const uint8_t *buffer, uint16_t length) {
        RunEvent([&] { receive(c, buffer, length); });
    };
    auto hangup = comm.OnRequestHangup;
    comm.OnRequestHangup = [this, hangup](TComm &c) { RunEvent([&] { hangup(c); }); };
}

// Only std::exception is caught. The model is shown before the box so the box opens over the
// current state, and shown again after the box closes.
void TFwUpgradeWindow::RunEvent(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const std::exception &e) {
        ShowModel();
        // The box is opened through the context's Dialogs, not through this window's Dialogs
        // member.
        Program.Context().Dialogs->Error(e.what());
    }
    ShowModel();
}

void TFwUpgradeWindow::ShowModel() {
    const QString title = QtText(Program.Form().Caption);
    if (windowTitle() != title)
        setWindowTitle(title);
    Binder.Refresh();
    SyncTimer();
}

void TFwUpgradeWindow::SyncTimer() {
    const TTimer &t = Program.Form().Timer1;
    // Nothing changes while the model and the timer agree, so a timer that is already running is
    // not restarted.
    if (t.Enabled == Timer1->isActive())
        return;
    if (t.Enabled)
        Timer1->start(t.Interval);
    else
        Timer1->stop();
}

QAbstractButton *TFwUpgradeWindow::Widget(const TButton &b) const {
    auto it = Buttons.find(&b);
    return it == Buttons.end() ? nullptr : it->second;
}

QAction *TFwUpgradeWindow::Action(const TMenuItem &m) const {
    auto it = Actions.find(&m);
    return it == Actions.end() ? nullptr : it->second;
}

QMenu *TFwUpgradeWindow::InfoPopup() const {
    // The memo's popup menu is taken as its first child QMenu.
    return InfoMemo->findChild<QMenu *>();
}

void TFwUpgradeWindow::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    // Later shows, such as after a restore, do not run Program.Show again.
    if (Shown)
        return;
    Shown = true;
    // The first show runs once the window is on the screen.
    QTimer::singleShot(0, this, [this] { RunEvent([this] { Program.Show(); }); });
}

void TFwUpgradeWindow::closeEvent(QCloseEvent *e) {
    // The close is always accepted after Program.Close runs, even if it throws.
    RunEvent([this] { Program.Close(); });
    e->accept();
}

} // namespace fwug
