// End to end over Ethernet through the real windows (offscreen): the link choice's Ethernet branch,
// a scan of simulated modules, choosing one, connecting over TCP and a library update through it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include "EthFixture.h"
#include "Fixture.h"
#include "kormund/ConnectForm.h"
#include "kormund/FormParts.h"
#include "kormund/KormundWindows.h"
#include "kormund/LoadAllMemForm.h"
#include "kormund/MainMenuForm.h"
#include "kormund/RO100fr.h"
#include "kormund/WSerial_Ethernet.h"
#include "kormund/controls/RZNEdit.h"
#include "ui/Dialogs.h"
#include "support/Eventually.h"

using namespace kormund;
using namespace ethtest;

namespace {

const int ModelIndex = 24;  // ModelA in the library window's list

class EthernetEndToEnd : public ::testing::Test {
protected:
    kortest::WorkDir wd;
    sim::Xelb22Board board1, board2;
    std::unique_ptr<sim::Ro100Network> net;
    Program p;
    std::unique_ptr<KormundWindows> w;
    std::vector<Bytes> records;

    void SetUp() override {
        // Three simulated modules answer on loopback addresses. Two are ModelA modules, each
        // backed by its own board, and one is a ModelB module without a board, so a scan for
        // ModelA must list exactly the first two.
        net = std::make_unique<sim::Ro100Network>(
            Broadcast, std::vector<sim::Ro100Module>{
                           Module("127.0.0.2", "AB12", "CAB1", ModelA, sim::Ro100Module::Kind::Normal, &board1),
                           Module("127.0.0.3", "CD34", "CAB2", ModelA, sim::Ro100Module::Kind::Normal, &board2),
                           Module("127.0.0.4", "EF56", "OTHER", ModelB)});
        ASSERT_TRUE(net->Ok()) << net->Error();
        for (int i = 1; i <= 3; ++i)
            records.push_back(kortest::TestImage(ModelIndex + 2, 70 + i, "Ether " + std::to_string(i)));
        auto lib = kortest::TestLibrary(records);
        kortest::WriteFile(wd.Path(ModelLibraryFileName(ModelIndex)), lib.data(), lib.size());
        // This listing is expected in slot 15 of the first board after the update.
        p.Serial.DspProgramListing = kortest::TestListing(11);
        p.Library.LibraryFolder = wd.Folder();
        w = std::make_unique<KormundWindows>(p);
        w->CreateAll();
        w->EM100Form->Unit().HostLookup = LookupAs(PcName, PcAddress);
    }
    void TearDown() override {
        CloseClientSocket(p);
        w.reset();
    }
};

TEST_F(EthernetEndToEnd, ScanChooseConnectAndUpdate) {
    ui::ScopedResponder r;
    TEM100Form& em = *w->EM100Form;
    EXPECT_FALSE(em.isVisible());
    w->ConnectForm->EtherButton->click();
    ASSERT_TRUE(em.isVisible());
    EXPECT_EQ(em.windowTitle(), "ETHERNET");
    EXPECT_FALSE(em.ScanB->isVisible());
    EXPECT_FALSE(em.ConnectB->isVisible());
    EXPECT_EQ(em.StatusB->text(), "offline");
    // Before any module is chosen, the octet edits show their defaults: 192 in the first and 1 in
    // the last.
    EXPECT_EQ(em.IP01->text(), "192");
    EXPECT_EQ(em.IP04->text(), "1");

    // 1. choosing the model scans
    const int a = em.ModelComboBox->findText(QString::fromLatin1(ModelA.c_str()));
    em.ModelComboBox->setCurrentIndex(a);
    // setCurrentIndex alone does not emit activated, which is the user-choice signal, so it is
    // emitted by hand to run the handler that scans.
    emit em.ModelComboBox->activated(a);
    ASSERT_TRUE(PumpUntil([&] { return em.Unit().ScanInProgress == 0; }, testsupport::GenerousBoundMs));
    EXPECT_EQ(em.Label2->text(), "2.- Devices detected");
    // Two entries, because CAB1 and CAB2 match ModelA and OTHER does not.
    ASSERT_EQ(em.ProcessorBox->count(), 2);
    EXPECT_EQ(em.IPList->count(), 2);
    EXPECT_TRUE(em.ProcessorBox->isVisible());
    EXPECT_FALSE(em.ManagementGroup->isVisible());
    // Screenshots go to the KOR_ETH_SHOTS folder, created first, and are only checked for a
    // successful save.
    const QString shot = QStringLiteral(KOR_ETH_SHOTS) + "/ethernet_window_after_scan.png";
    QDir().mkpath(QStringLiteral(KOR_ETH_SHOTS));
    EXPECT_TRUE(em.grab().save(shot));

    // 2. choosing a module
    const int cab1 = em.ProcessorBox->findText("CAB1");
    ASSERT_GE(cab1, 0);
    em.ProcessorBox->setCurrentIndex(cab1);
    emit em.ProcessorBox->activated(cab1);
    // Choosing CAB1 fills the address label, the octet edits (127 … 2) and the host edit from that
    // module, and shows the connect button and the management group.
    EXPECT_EQ(em.Label5->text(), "127.0.0.2");
    EXPECT_TRUE(em.ConnectB->isVisible());
    EXPECT_TRUE(em.ManagementGroup->isVisible());
    EXPECT_EQ(em.IP01->text(), "127");
    EXPECT_EQ(em.IP04->text(), "2");
    EXPECT_EQ(em.HostEdit->text(), "CAB1");
    EXPECT_TRUE(em.grab().save(QStringLiteral(KOR_ETH_SHOTS) + "/ethernet_window_module_chosen.png"));

    // 3. connecting
    em.ConnectB->click();
    // No dialog may appear while connecting; if one does, its first message text is printed with
    // the failure.
    EXPECT_TRUE(r.calls.empty()) << r.MessageTexts().front();
    EXPECT_FALSE(em.isVisible());
    const QString text = "ETHERNET: Connected with CAB1 from TESTPC";
    // The same status text reaches the Ethernet window, the memory-load window and the main menu.
    EXPECT_EQ(em.StatusB->text(), text);
    EXPECT_EQ(w->LoadAllMemForm->ConnectedL->text(), text);
    EXPECT_EQ(w->MainMenu->InfoLabel->text(), text);
    auto& lf = *w->LoadAllMemForm;
    EXPECT_TRUE(lf.isVisible());
    EXPECT_TRUE(lf.SendPanel->isVisible());
    EXPECT_EQ(lf.Send1->text(), QString("Update ") + ModelTable[ModelIndex].ListText);

    // 4. the library update over TCP
    lf.Send1->click();
    // The update writes the records to slots 1 to 3 and the listing to slot 15 of the chosen
    // module's board only, resets it once and ends with one message. The second board sees no
    // commands, and the TCP link stays up afterwards.
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"Turn Off and ON the cabinet."});
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(board1.Memory(int(i) + 1), records[i]) << i + 1;
    EXPECT_EQ(board1.Memory(15), kortest::ListingImage(p.Serial.DspProgramListing));
    EXPECT_EQ(board1.ResetCount(), 1);
    EXPECT_TRUE(board2.Commands().empty());
    EXPECT_TRUE(ClientSocketConnected(p));
    EXPECT_EQ(p.Connect.LinkMode, LinkEthernet);
}

}  // namespace

namespace {

TEST(EthernetWindow, ControlsAndTheListKeys) {
    Program p;
    TEM100Form em(p);
    // Each control must exist as a child under this object name.
    for (const char* name : {"ModelComboBox", "ScanB", "ScanProgress", "Label1", "Label2", "Label3", "Label4",
                             "Label5", "ProcessorBox", "ConnectB", "IdentifyButton1", "ManagementGroup", "IP01",
                             "IP02", "IP03", "IP04", "ChangeIP", "HostEdit", "ChangeName", "IPList", "StatusB",
                             "Image1", "MinimizarIcon", "CerrarIcon"})
        EXPECT_NE(em.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(em.IP04->MinValue, 1);
    EXPECT_EQ(em.IP04->MaxValue, 254);
    EXPECT_EQ(em.IdentifyButton1->toolTip(), "Blink Ethernet LEDS");
    EXPECT_EQ(em.Label3->text(), "3.- Establish  Connection");
    em.show();
    // ChooseModule fills the unit as after a scan. IPListItems is set by hand, and Sync pushes the
    // unit's state into the widgets.
    ChooseModule(em.Unit(), {{"127.0.0.2", "CAB1", ModelA, "AB12"}, {"127.0.0.3", "CAB2", ModelA, "CD34"}});
    em.Unit().IPListItems = {"CAB1=127.0.0.2", "CAB2=127.0.0.3"};
    em.Sync();
    em.IPList->setCurrentRow(1);
    ui::ScopedResponder r;
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Delete on row 1 asks for confirmation with the entry's text. The responder's answer lets the
    // deletion go through, so the IP list shrinks while the processor box keeps both modules.
    QApplication::sendEvent(em.IPList, &del);
    EXPECT_EQ(r.MessageTexts(), std::vector<std::string>{"Do you want to Delete: CAB2=127.0.0.3"});
    EXPECT_EQ(em.IPList->count(), 1);
    EXPECT_EQ(em.ProcessorBox->count(), 2);
    // typing into an octet edit reaches the address of the change request
    em.IP04->setText("");
    em.IP04->setFocus();
    QKeyEvent k(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, "9");
    QApplication::sendEvent(em.IP04, &k);
    // Index 3 is the fourth octet, the one IP04 edits.
    EXPECT_EQ(em.Unit().IPText[3], "9");
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // A release alone, without a press, closes the window and clears the unit's Visible flag.
    QApplication::sendEvent(em.CerrarIcon, &release);
    EXPECT_FALSE(em.isVisible());
    EXPECT_FALSE(em.Unit().Visible);
}

}  // namespace
