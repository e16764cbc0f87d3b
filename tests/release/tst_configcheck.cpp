// SPDX-License-Identifier: MIT
#include "release/publish/checking/configcheck.h"

#include "config/global.h"
#include "tests/docs/document.h"
#include "tests/release/vendor.h"
#include "tests/support/testhome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

namespace
{

constexpr ServiceContract::PackageKind kZip = ServiceContract::ZipPackage;
constexpr ServiceContract::PackageKind kInstaller = ServiceContract::InstallerPackage;

const char kClientConfig[] = R"({"client": {"version": "1.0.0"}})";

/// A configuration that breaks no rule.
QJsonObject GoodConfig()
{
    return {{QStringLiteral("appConfigFile"), QStringLiteral("~version/version.json")},
            {QStringLiteral("appName"), QStringLiteral("Client.exe")},
            {QStringLiteral("appPath"), QStringLiteral("../")},
            {QStringLiteral("currentVersion"), QStringLiteral("1.0.0")},
            {QStringLiteral("noRemind"), 0},
            {QStringLiteral("noRemindVersion"), QString()},
            {QStringLiteral("updateCheckUrl"), QStringLiteral("https://updates.norvane.net/check")},
            {QStringLiteral("updatePackageUrl"),
             QStringLiteral("https://updates.norvane.net/packages/")}};
}

/// GoodConfig() with @p value for @p key; without the key when the value is undefined.
QJsonObject With(const char *key, const QJsonValue &value)
{
    QJsonObject config = GoodConfig();
    config.insert(QLatin1String(key), value);
    return config;
}

QByteArray Text(const QJsonObject &config)
{
    return QJsonDocument(config).toJson();
}

QStringList Words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

/// Verifies that every finding is one complete line that says how to fix it.
bool AreWhole(const Findings &findings)
{
    return std::all_of(findings.cbegin(), findings.cend(), [](const Finding &finding) {
        return finding.message.count(QStringLiteral("; ")) == 1 &&
               !finding.message.contains(QLatin1Char('\n')) &&
               !finding.message.contains(QLatin1String("%1")) &&
               !finding.message.contains(QLatin1String("%2"));
    });
}

/// The folder of a client as it ships, with the updater, that breaks no rule.
class ShippedClient
{
public:
    ShippedClient()
    {
        Write("Client.exe", "MZ");
        Write("~version/version.json", kClientConfig);
        Write("AutoUpdate/AutoUpdate.exe", "MZ");
        Write("AutoUpdate/updateconfig.json", Text(GoodConfig()));
    }

    QString Path(const QString &name = QString()) const
    {
        return QDir::cleanPath(m_room.filePath(QStringLiteral("Client/") + name));
    }

    void Write(const char *name, const QByteArray &content) const
    {
        WriteFile(Path(QLatin1String(name)), content);
    }

    void Remove(const char *name) const
    {
        if (!QFile::remove(Path(QLatin1String(name))))
            qFatal("there is no %s", name);
    }

    void Rename(const char *name, const char *newName) const
    {
        // In two steps, because Windows ignores the case of names.
        QDir folder(Path());
        const QString between = QLatin1String(name) + QStringLiteral(".renamed");
        if (!folder.rename(QLatin1String(name), between) ||
            !folder.rename(between, QLatin1String(newName)))
            qFatal("cannot rename %s", name);
    }

    Outcome Check(const char *file = "AutoUpdate/updateconfig.json",
                  ServiceContract::PackageKind packages = kZip) const
    {
        return CheckConfig({Path(QLatin1String(file)), Path(), packages});
    }

private:
    QTemporaryDir m_room;
};

using Change = std::function<void(const ShippedClient &)>;

/// What is found in a file of that content alone.
Outcome CheckText(const QByteArray &text, ServiceContract::PackageKind packages = kZip)
{
    const QTemporaryDir room;
    const QString file = room.filePath(QStringLiteral("updateconfig.json"));
    WriteFile(file, text);
    return CheckConfig({file, QString(), packages});
}

QByteArray Indented(const QByteArray &text)
{
    QByteArray indented = text;
    return indented.replace("\n    ", "\n        ");
}

/// The configuration after each of the updater's two ways to write it, with @p version offered.
void Record(const char *kind, const char *version)
{
    Global::instance.latestVersion = QLatin1String(version);
    QCOMPARE(Global::instance.WriteConfigToFile(QLatin1String(kind)), 0);
}

} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(ServiceContract::PackageKind)

class TestConfigCheck : public QObject
{
    Q_OBJECT

private slots:
    void goodFileIsAccepted();
    void goodClientIsAccepted();
    void values_data();
    void values();
    void addressOfTheCheckIsCorrected();
    void installersAskForLess_data();
    void installersAskForLess();
    void textThatCannotBeRead_data();
    void textThatCannotBeRead();
    void lineThatCannotBeReadIsNamed();
    void form_data();
    void form();
    void firstDifferentLineIsShown();
    void textOfTheWrongFormFreezesTheUpdater();
    void whatTheUpdaterWritesIsAccepted();
    void acceptedFileIsUsable();
    void largeFileIsWarnedOf();
    void samplesAreAcceptedButForFolderAndHost_data();
    void samplesAreAcceptedButForFolderAndHost();
    void clients_data();
    void clients();
    void places_data();
    void places();
    void fileOfAnotherNameIsNotReadByTheUpdater();
    void fileOutsideTheClientIsComparedWithTheShippedOne();
    void missingFilesAreRefused();
    void controlCharactersDoNotReachTheLines();
};

void TestConfigCheck::goodFileIsAccepted()
{
    const Outcome outcome = CheckText(Text(GoodConfig()));
    QVERIFY2(outcome.refusals.isEmpty(), qPrintable(LinesOf(outcome.refusals)));
    QVERIFY2(outcome.warnings.isEmpty(), qPrintable(LinesOf(outcome.warnings)));
    QVERIFY(outcome.summary.endsWith(QLatin1String(
        "no objections (Client.exe in ../, checks at https://updates.norvane.net/check, "
        "packages from https://updates.norvane.net/packages/).\n")));
}

void TestConfigCheck::goodClientIsAccepted()
{
    const ShippedClient client;
    const auto before = Snapshot(client.Path());
    const Outcome outcome = client.Check();
    QVERIFY2(outcome.refusals.isEmpty(), qPrintable(LinesOf(outcome.refusals)));
    QVERIFY2(outcome.warnings.isEmpty(), qPrintable(LinesOf(outcome.warnings)));
    QVERIFY(outcome.summary.contains(QLatin1String("(Client.exe 1.0.0 in ../,")));
    QCOMPARE(outcome.facts.value(QLatin1String("version")).toString(), QStringLiteral("1.0.0"));
    QCOMPARE(Snapshot(client.Path()), before);
}

void TestConfigCheck::values_data()
{
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<QStringList>("refusals");
    QTest::addColumn<QStringList>("warnings");
    const auto row = [](const char *key, const QJsonValue &value, const char *refusals,
                        const char *warnings = "") {
        const QByteArray shown =
            value.isUndefined() ? QByteArray("missing")
                                : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        QTest::newRow((QByteArray(key) + ' ' + shown).constData())
            << With(key, value) << Words(refusals) << Words(warnings);
    };
    const auto texts = [&row](const char *key, const QStringList &values, const char *refusals,
                              const char *warnings = "") {
        for (const QString &value : values)
            row(key, value, refusals, warnings);
    };

    for (const char *key :
         {"appName", "appConfigFile", "appPath", "updateCheckUrl", "updatePackageUrl"}) {
        row(key, QJsonValue::Undefined, "empty");
        row(key, QString(), "empty");
        row(key, 1, "type");
        row(key, QJsonValue::Null, "type");
    }
    // Keys that the updater writes may be missing at first.
    for (const char *key : {"noRemind", "noRemindVersion", "currentVersion"})
        row(key, QJsonValue::Undefined, "");
    for (const QJsonValue &value : {QJsonValue(QStringLiteral("1")), QJsonValue(0.5),
                                    QJsonValue(true), QJsonValue(4294967296.0)})
        row("noRemind", value, "type");
    row("noRemindVersion", 2, "type");
    row("currentVersion", 1.5, "type");
    row("comment", QStringLiteral("ours"), "", "unknown-key");
    row("appname", QStringLiteral("Client.exe"), "", "unknown-key");

    texts("appName", {QStringLiteral("client.EXE"), QStringLiteral("My Client.x64.exe")}, "");
    texts(
        "appName",
        {QStringLiteral("Client"), QStringLiteral("Client.bat"), QStringLiteral("Client.exe.cmd")},
        "app-name");
    texts("appName",
          {QStringLiteral("bin/Client.exe"), QStringLiteral("C:Client.exe"),
           QStringLiteral("Client*.exe"), QStringLiteral("con.exe"), QStringLiteral("Cl\tient.exe"),
           QStringLiteral("客户端.exe")},
          "app-name");
    texts("appName", {QStringLiteral("Client.exe ")}, "app-name app-name");
    texts("appName",
          {QStringLiteral(".exe"), QStringLiteral(" .exe"), QStringLiteral("AutoUpdate.exe"),
           QStringLiteral("temp.exe"), QStringLiteral("Microsoft.Client.exe")},
          "download-folder");

    texts("appConfigFile",
          {QStringLiteral("~version/data/version.json"), QStringLiteral("~version\\version.json"),
           QStringLiteral("_version/version.json"), QStringLiteral("../version.json")},
          "");
    texts("appConfigFile",
          {QStringLiteral("config.json"), QStringLiteral("~version.json"),
           QStringLiteral("./version.json"), QStringLiteral("data/version.json"),
           QStringLiteral("z\\version.json")},
          "", "config-order");
    texts("appConfigFile",
          {QStringLiteral("data/"), QStringLiteral("C:/config.json"), QStringLiteral("nul"),
           QStringLiteral("data./config.json"), QStringLiteral("配置.json")},
          "app-config-file", "config-order");

    texts("appPath", {QStringLiteral("..\\"), QStringLiteral("./../")}, "");
    texts("appPath",
          {QStringLiteral("C:/Norvane/Client/"), QStringLiteral("C:\\Norvane\\Client\\"),
           QStringLiteral("D:/Program Files of ours/"), QStringLiteral("D:/x/windows/"),
           QStringLiteral("C:/客户端/"), QStringLiteral("C:/Users/Public/Client/")},
          "", "shared-folder");
    texts("appPath",
          {QStringLiteral("C:/Norvane/Client"), QStringLiteral("C:\\Norvane\\Client"),
           QStringLiteral("%LOCALAPPDATA%/Programs/Client/"), QStringLiteral("C:Norvane/"),
           QStringLiteral("C:/"), QStringLiteral("D:\\"), QStringLiteral("C:/Norvane/../"),
           QStringLiteral("C:/Norvane /"), QStringLiteral("C:/aux/"), QStringLiteral("C:/a|b/"),
           QStringLiteral("./"), QStringLiteral("../../"), QStringLiteral("../Client/"),
           QStringLiteral("Client/")},
          "app-path");
    texts("appPath", {QStringLiteral("..")}, "app-path");
    texts("appPath", {QStringLiteral("/Norvane/Client/")}, "", "app-path shared-folder");
    texts("appPath", {QStringLiteral("\\\\server\\Client\\")}, "", "app-path");
    texts("appPath",
          {QStringLiteral("C:/Program Files/Client/"), QStringLiteral("c:/program files (X86)/C/"),
           QStringLiteral("D:\\PROGRA~1\\Client\\"), QStringLiteral("C:/ProgramData/Client/"),
           QStringLiteral("C:/Windows/"), QStringLiteral("C:/x/../Windows/Client/"),
           QStringLiteral("C:/../Windows/Client/")},
          "protected-folder");
    texts("appPath",
          {QStringLiteral("/Program Files/C/"), QStringLiteral("\\PROGRAM FILES (x86)\\Client\\"),
           QStringLiteral("/windows/Client/"), QStringLiteral("/ProgramData/Client/")},
          "protected-folder", "app-path");
    texts("appPath", {QStringLiteral("/"), QStringLiteral("\\Client\\..\\")}, "app-path",
          "app-path");
    texts("appPath", {QStringLiteral("C:/Users/me/AppData/Local/Programs/Client/")}, "",
          "app-path");
    texts("appPath",
          {QStringLiteral("C:/Users/me/AppData/Local/Client/"),
           QStringLiteral("C:\\Users\\me\\appdata\\local\\client\\app\\")},
          "download-folder", "app-path");

    for (const char *key : {"updateCheckUrl", "updatePackageUrl"}) {
        const bool isCheck = qstrcmp(key, "updateCheckUrl") == 0;
        const auto addresses = [&](QStringList values, const char *warnings) {
            for (QString &value : values)
                value += isCheck ? QStringLiteral("check") : QString();
            texts(key, values, "", warnings);
        };
        addresses({QStringLiteral("HTTPS://a.norvane.net:8443/x/"),
                   QStringLiteral("https://xn--fiq228c.norvane.net/%20/")},
                  "");
        texts(key,
              {QStringLiteral("http://a.norvane.net/x/"), QStringLiteral("ftp://a.norvane.net/x/"),
               QStringLiteral("a.norvane.net/x/"), QStringLiteral("https:///x/"),
               QStringLiteral("https:/x/"), QStringLiteral("https://a..norvane.net/x/"),
               QStringLiteral("https://a_b.norvane.net/x/"),
               QStringLiteral("https://-a.norvane.net/x/"),
               QStringLiteral("https://a.norvane.net:port/x/"),
               QStringLiteral("https://a.norvane.net:70000/x/"),
               QStringLiteral("https://客户端.net/x/"), QStringLiteral("https://a.norvane.net/ä/"),
               QStringLiteral(" https://a.norvane.net/x/"),
               QStringLiteral("https://a.norvane.net/x /"),
               QStringLiteral("https://a.norvane.net\\x/"),
               QStringLiteral("https://user:secret@a.norvane.net/x/"),
               QStringLiteral("https://user@a.norvane.net/x/"),
               QStringLiteral("https://@a.norvane.net/x/")},
              "address");
        addresses(
            {QStringLiteral("https://localhost/x/"), QStringLiteral("https://updates/x/"),
             QStringLiteral("https://192.0.2.7/x/"), QStringLiteral("https://[2001:db8::1]:1/x/"),
             QStringLiteral("https://updates.example.com/x/"), QStringLiteral("https://a.test/x/")},
            "host");
        // Hosts that only begin or end like a reserved one.
        addresses({QStringLiteral("https://example.com.norvane.net/x/"),
                   QStringLiteral("https://notexample.com/x/")},
                  "");
    }
    texts("updateCheckUrl",
          {QStringLiteral("https://a.norvane.net/client/check"),
           QStringLiteral("https://a.norvane.net/client-beta/check")},
          "");
    texts("updateCheckUrl",
          {QStringLiteral("https://a.norvane.net"), QStringLiteral("https://a.norvane.net/"),
           QStringLiteral("https://a.norvane.net/check/"),
           QStringLiteral("https://a.norvane.net/Check"),
           QStringLiteral("https://a.norvane.net/precheck")},
          "", "check-path");
    texts("updateCheckUrl",
          {QStringLiteral("https://a.norvane.net/check?a=b"),
           QStringLiteral("https://a.norvane.net/check#a")},
          "", "address-parts");
    texts("updatePackageUrl",
          {QStringLiteral("https://a.norvane.net"), QStringLiteral("https://a.norvane.net/x"),
           QStringLiteral("https://a.norvane.net/x/?"),
           QStringLiteral("https://a.norvane.net/?x=/"),
           QStringLiteral("https://a.norvane.net/#/")},
          "address");

    texts("currentVersion", {QString(), QStringLiteral("2.1.3-beta")}, "");
    texts("currentVersion", {QStringLiteral("2 1"), QString(65, QLatin1Char('1'))}, "version");
    row("noRemind", 1, "", "silenced");
    texts("noRemindVersion", {QStringLiteral("2.2.0")}, "", "silenced");
}

void TestConfigCheck::addressOfTheCheckIsCorrected()
{
    for (const char *path : {"", "/", "/check/", "/CHECK", "/check//"}) {
        const QString address = QStringLiteral("https://a.norvane.net:8443") + QLatin1String(path);
        QCOMPARE(LinesOf(CheckText(Text(With("updateCheckUrl", address))).warnings),
                 QStringLiteral("\"updateCheckUrl\" does not end with \"/check\", where the "
                                "service answers; write \"https://a.norvane.net:8443/check\""));
    }
}

void TestConfigCheck::values()
{
    QFETCH(QJsonObject, config);
    const Outcome outcome = CheckText(Text(config));
    QTEST(Rules(outcome.refusals), "refusals");
    QTEST(Rules(outcome.warnings), "warnings");
    QVERIFY2(AreWhole(outcome.refusals), qPrintable(LinesOf(outcome.refusals)));
    QVERIFY2(AreWhole(outcome.warnings), qPrintable(LinesOf(outcome.warnings)));
    QCOMPARE(outcome.summary.isEmpty(), !outcome.refusals.isEmpty());
}

void TestConfigCheck::installersAskForLess_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("warnings");
    const auto row = [](const char *key, const QString &value, const char *warnings) {
        QTest::newRow(qPrintable(value)) << QString::fromLatin1(key) << value << Words(warnings);
    };
    row("appPath", QStringLiteral("C:/Program Files/Client/"), "protected-folder");
    row("appPath", QStringLiteral("/Program Files/Client/"), "app-path protected-folder");
    row("appPath", QStringLiteral("C:/"), "");
    row("appPath", QStringLiteral("../Client/"), "");
    row("appConfigFile", QStringLiteral("配置.json"), "");
}

void TestConfigCheck::installersAskForLess()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray text = Text(With(key.toLatin1().constData(), value));
    QCOMPARE(CheckText(text, kZip).refusals.size(), 1);
    const Outcome outcome = CheckText(text, kInstaller);
    QCOMPARE(Rules(outcome.refusals), QStringList());
    QTEST(Rules(outcome.warnings), "warnings");
    QVERIFY2(AreWhole(outcome.warnings), qPrintable(LinesOf(outcome.warnings)));
}

void TestConfigCheck::textThatCannotBeRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QByteArray withComment = Text(GoodConfig());
    QTest::newRow("comment") << "// our own\n" + withComment;
    QTest::newRow("comma after the last value") << withComment.replace("/\"\n}", "/\",\n}");
    QTest::newRow("cut") << Text(GoodConfig()).chopped(2);
    QTest::newRow("rest of a longer text") << Text(GoodConfig()) + "}\n";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("array") << QByteArray("[]\n");
    QTest::newRow("not UTF-8") << Text(GoodConfig()).replace("Client.exe", "Cli\xE4nt.exe");
}

void TestConfigCheck::textThatCannotBeRead()
{
    QFETCH(QByteArray, text);
    const Outcome outcome = CheckText(text);
    QCOMPARE(Rules(outcome.refusals), Words("json"));
    QVERIFY2(AreWhole(outcome.refusals), qPrintable(LinesOf(outcome.refusals)));
    QVERIFY(outcome.warnings.isEmpty());
    // The updater reads no more than the check does.
    const TestHome home;
    WriteFile(home.Installed(QStringLiteral("~version/version.json")), "{}");
    home.WriteUpdateConfig(text);
    QCOMPARE(Global::instance.ReadConfig(), -1);
}

void TestConfigCheck::lineThatCannotBeReadIsNamed()
{
    const QByteArray text = Text(GoodConfig()).replace("\"1.0.0\",", "1.0.0,");
    const QString line = LinesOf(CheckText(text).refusals);
    QVERIFY2(line.startsWith(QLatin1String("updateconfig.json is not JSON (")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String(", in line 5), so the updater")), qPrintable(line));
}

void TestConfigCheck::form_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("difference");
    const QByteArray good = Text(GoodConfig());
    const auto row = [](const char *name, const QByteArray &text, const char *difference) {
        QTest::newRow(name) << text << QString::fromLatin1(difference);
    };
    row("byte order mark", "\xEF\xBB\xBF" + good, "begins with a byte order mark, and the last 3");
    row("carriage returns", QByteArray(good).replace("\n", "\r\n"), "has carriage returns, and");
    row("no line feed at the end", good.chopped(1), "does not end with a line feed, and the file");
    row("empty line at the end", good + "\n", "continues after the last line feed, and the file");
    row("wider", Indented(good), "in line 2, where the updater writes `    \"app");
    row("one line", QJsonDocument(GoodConfig()).toJson(QJsonDocument::Compact), "in line 1");
    row("other order",
        QByteArray(good)
            .replace("    \"noRemind\": 0,\n", "")
            .replace("{\n", "{\n    \"noRemind\": 0,\n"),
        "has `    \"noRemind\": 0,` in line 2, where the updater writes");
    row("key twice", QByteArray(good).replace("{\n", "{\n    \"appName\": \"a\",\n"), "in line 2");
    row("escaped character", QByteArray(good).replace("Client.exe", "\\u0043lient.exe"),
        "in line 3, where the updater writes `    \"appName\": \"Client.exe\",`");
    row("number in another form", QByteArray(good).replace(": 0,", ": 0.0,"), "in line 6");
}

void TestConfigCheck::form()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, difference);
    const Outcome outcome = CheckText(text);
    QCOMPARE(Rules(outcome.refusals), Words("form"));
    QVERIFY2(AreWhole(outcome.refusals), qPrintable(LinesOf(outcome.refusals)));
    QVERIFY2(LinesOf(outcome.refusals).contains(difference), qPrintable(LinesOf(outcome.refusals)));
}

void TestConfigCheck::firstDifferentLineIsShown()
{
    const QByteArray text = Text(GoodConfig()).replace("    \"appPath\"", "\t\"appPath\"");
    QCOMPARE(LinesOf(CheckText(text).refusals),
             QStringLiteral("updateconfig.json has `\uFFFD\"appPath\": \"../\",` in line 4, where "
                            "the updater writes `    \"appPath\": \"../\",`, and the file would "
                            "change its length when the updater writes it; indent by four blanks, "
                            "sort the keys, end every line with a single line feed, and save it as "
                            "UTF-8 without a byte order mark"));
}

void TestConfigCheck::textOfTheWrongFormFreezesTheUpdater()
{
    const TestHome home;
    WriteFile(home.Installed(QStringLiteral("~version/version.json")), "{}");
    home.WriteUpdateConfig(Indented(Text(GoodConfig())));
    QCOMPARE(Global::instance.ReadConfig(), 0);
    Record("version", "1.0.1");
    QCOMPARE(Global::instance.ReadConfig(), -1);
}

void TestConfigCheck::whatTheUpdaterWritesIsAccepted()
{
    const TestHome home;
    QJsonObject config = With("appPath", QStringLiteral("C:/客户端/\\\"/"));
    config.insert(QStringLiteral("list"),
                  QJsonDocument::fromJson(R"([1, -2.5, {"a": null}])").array());
    home.WriteUpdateConfig(QJsonDocument(config).toJson(QJsonDocument::Compact));
    for (const char *version : {"1.10.0", "2.0.00"}) {
        Record("version", version);
        const QByteArray written = ReadFile(QStringLiteral("updateconfig.json"));
        QVERIFY(!Rules(CheckText(written).refusals).contains(QStringLiteral("form")));
    }
}

void TestConfigCheck::acceptedFileIsUsable()
{
    const TestHome home;
    WriteFile(home.Installed(QStringLiteral("Client.exe")), "MZ");
    WriteFile(home.Installed(QStringLiteral("~version/version.json")), kClientConfig);
    WriteFile(home.ProgramFolder() + QStringLiteral("/AutoUpdate.exe"), "MZ");
    home.WriteUpdateConfig(Text(GoodConfig()));
    const auto check = [&home] {
        return CheckConfig({home.UpdateConfigFile(), home.ClientFolder(), kZip});
    };
    QCOMPARE(Rules(check().refusals), QStringList());

    Global &global = Global::instance;
    QCOMPARE(global.ReadConfig(), 0);
    QCOMPARE(global.currentVersion, QStringLiteral("1.0.0"));
    QVERIFY(QFile::exists(global.ClientProgram()));
    QCOMPARE(QDir(global.appPath).canonicalPath(), QDir(home.ClientFolder()).canonicalPath());
    Record("remid", "2.0.0");
    Record("version", "2.0.1");
    QCOMPARE(global.ReadConfig(), 0);
    QCOMPARE(global.noRemindVersion, QStringLiteral("2.0.0"));
    QCOMPARE(Rules(check().refusals), Words("current-version"));
    WriteFile(home.Installed(QStringLiteral("~version/version.json")),
              R"({"client": {"version": "2.0.1"}})");
    QCOMPARE(Rules(check().refusals), QStringList());
}

void TestConfigCheck::largeFileIsWarnedOf()
{
    QJsonObject config = With("comment", QString());
    const int room = 4096 - Text(config).size();
    config.insert(QStringLiteral("comment"), QString(room, QLatin1Char('x')));
    QCOMPARE(Rules(CheckText(Text(config)).warnings), Words("unknown-key"));
    config.insert(QStringLiteral("comment"), QString(room + 1, QLatin1Char('x')));
    QCOMPARE(Rules(CheckText(Text(config)).warnings), Words("unknown-key size"));
}

void TestConfigCheck::samplesAreAcceptedButForFolderAndHost_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("warnings");
    const auto examples =
        Document(QStringLiteral("docs/configuration.md")).Fenced(QStringLiteral("json"));
    QTest::newRow("of the document") << examples.value(0) << Words("shared-folder host host");
    QTest::newRow("after an update")
        << examples.value(1) << Words("shared-folder host host silenced");
    QTest::newRow("of the package for vendors")
        << ReadFile(ProjectPath(QStringLiteral("release/windows/updateconfig.json")))
        << Words("shared-folder host host");
    // It is indented as a part of a list.
    QByteArray inReadme =
        Document(QStringLiteral("README.md")).Fenced(QStringLiteral("json")).value(0);
    inReadme.remove(0, 3);
    QTest::newRow("of the README")
        << inReadme.replace("\n   ", "\n") << Words("shared-folder host host");
}

void TestConfigCheck::samplesAreAcceptedButForFolderAndHost()
{
    QFETCH(QByteArray, text);
    const Outcome outcome = CheckText(text);
    QVERIFY2(outcome.refusals.isEmpty(), qPrintable(LinesOf(outcome.refusals)));
    QTEST(Rules(outcome.warnings), "warnings");
}

void TestConfigCheck::clients_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("refusals");
    QTest::addColumn<QStringList>("warnings");
    const auto row = [](const char *name, const char *refusals, const char *warnings,
                        const Change &change) {
        QTest::newRow(name) << change << Words(refusals) << Words(warnings);
    };
    const auto config = [](const char *key, const QString &value) {
        return [=](const ShippedClient &client) {
            client.Write("AutoUpdate/updateconfig.json", Text(With(key, value)));
        };
    };
    const auto version = [](const QByteArray &text) {
        return [text](const ShippedClient &client) { client.Write("~version/version.json", text); };
    };

    row("no program", "client-file", "",
        [](const ShippedClient &client) { client.Remove("Client.exe"); });
    row("program is a folder", "client-file", "", [](const ShippedClient &client) {
        client.Remove("Client.exe");
        client.Write("Client.exe/file", "");
    });
    row("program in other letter case", "letter-case", "",
        [](const ShippedClient &client) { client.Rename("Client.exe", "CLIENT.exe"); });
    row("no configuration", "client-file", "",
        [](const ShippedClient &client) { client.Remove("~version/version.json"); });
    row("configuration in other letter case", "", "letter-case",
        [](const ShippedClient &client) { client.Rename("~version", "~Version"); });
    row("configuration in a sub-folder", "", "", [config](const ShippedClient &client) {
        config("appConfigFile", QStringLiteral("data\\config.json"))(client);
        client.Rename("~version/version.json", "~version/config.json");
        client.Rename("~version", "data");
    });
    row("sub-folder in other letter case", "", "letter-case",
        [config](const ShippedClient &client) {
            config("appConfigFile", QStringLiteral("data/config.json"))(client);
            client.Rename("~version/version.json", "~version/config.json");
            client.Rename("~version", "Data");
        });
    row("configuration elsewhere", "", "client-file",
        config("appConfigFile", QStringLiteral("../config.json")));
    row("names are empty", "empty", "", config("appConfigFile", QString()));
    row("configuration that is copied early", "", "config-order",
        [config](const ShippedClient &client) {
            config("appConfigFile", QStringLiteral("config.json"))(client);
            client.Write("config.json", kClientConfig);
        });
    row("only the updater after the configuration", "", "", [config](const ShippedClient &client) {
        config("appConfigFile", QStringLiteral("a/version.json"))(client);
        client.Rename("~version", "a");
    });

    row("configuration is not JSON", "client-config", "", version("version=1.0.0"));
    row("configuration is an array", "client-config", "", version("[]"));
    row("no client", "client-config", "", version(R"({"version": "1.0.0"})"));
    row("version is a number", "client-config", "", version(R"({"client": {"version": 1}})"));
    row("version is empty", "client-config", "", version(R"({"client": {"version": ""}})"));
    row("version with a blank", "version current-version", "",
        version(R"({"client": {"version": "1.0 0"}})"));
    row("another version", "current-version", "", version(R"({"client": {"version": "1.0.1"}})"));
    row("version one character shorter", "current-version", "",
        version(R"({"client": {"version": "1.00"}})"));
    row("version two characters shorter", "current-version", "",
        version(R"({"client": {"version": "1.0"}})"));
    row("no current version", "", "", config("currentVersion", QString()));

    row("a long version is silenced", "silenced", "silenced",
        config("noRemindVersion", QStringLiteral("10.0.00")));

    row("command of Windows next to the updater", "updater-command", "",
        [](const ShippedClient &client) { client.Write("AutoUpdate/XCOPY.exe", "MZ"); });
    row("read-only file", "", "read-only", [](const ShippedClient &client) {
        QFile::setPermissions(client.Path(QStringLiteral("AutoUpdate/updateconfig.json")),
                              QFileDevice::ReadOwner);
    });
    row("no updater next to it", "updater-folder", "",
        [](const ShippedClient &client) { client.Remove("AutoUpdate/AutoUpdate.exe"); });
    row("updater in another folder", "", "", [](const ShippedClient &client) {
        client.Rename("AutoUpdate/AutoUpdate.exe", "AutoUpdate/autoupdate.EXE");
    });
    row("configuration of the updater is not JSON", "json", "",
        [](const ShippedClient &client) { client.Write("AutoUpdate/updateconfig.json", "{"); });
}

void TestConfigCheck::clients()
{
    QFETCH(Change, change);
    const ShippedClient client;
    change(client);
    const Outcome outcome = client.Check();
    QTEST(Rules(outcome.refusals), "refusals");
    QTEST(Rules(outcome.warnings), "warnings");
    QVERIFY2(AreWhole(outcome.refusals), qPrintable(LinesOf(outcome.refusals)));
    QVERIFY2(AreWhole(outcome.warnings), qPrintable(LinesOf(outcome.warnings)));
}

void TestConfigCheck::places_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("appPath");
    QTest::addColumn<ServiceContract::PackageKind>("packages");
    QTest::addColumn<QStringList>("refusals");
    const QString up = QStringLiteral("../");
    const QString absolute = QStringLiteral("C:/Norvane/Client/");
    const auto row = [](const char *folder, const QString &appPath,
                        ServiceContract::PackageKind packages, const char *refusals) {
        const QByteArray name = QByteArray(folder) + ' ' + appPath.toLatin1() +
                                (packages == kZip ? " zip" : " installer");
        QTest::newRow(name.constData())
            << QString::fromLatin1(folder) << appPath << packages << Words(refusals);
    };
    row("Updater", up, kZip, "");
    row("Updater", absolute, kZip, "");
    row("tools/AutoUpdate", up, kZip, "updater-folder");
    row("tools/AutoUpdate", absolute, kZip, "updater-folder");
    row(".", absolute, kZip, "updater-folder");
    row("tools/AutoUpdate", absolute, kInstaller, "");
    row("tools/AutoUpdate", up, kInstaller, "updater-folder");
    row("tools/AutoUpdate", QStringLiteral("..\\..\\"), kInstaller, "");
    row(".", QStringLiteral("./"), kInstaller, "");
}

void TestConfigCheck::places()
{
    QFETCH(QString, folder);
    QFETCH(QString, appPath);
    QFETCH(ServiceContract::PackageKind, packages);
    const ShippedClient client;
    const QByteArray file = folder.toLatin1() + "/updateconfig.json";
    client.Write((folder.toLatin1() + "/AutoUpdate.exe").constData(), "MZ");
    client.Write(file.constData(), Text(With("appPath", appPath)));
    const Outcome outcome = client.Check(file.constData(), packages);
    QTEST(Rules(outcome.refusals), "refusals");
    QVERIFY2(AreWhole(outcome.refusals), qPrintable(LinesOf(outcome.refusals)));
}

void TestConfigCheck::fileOfAnotherNameIsNotReadByTheUpdater()
{
    const ShippedClient client;
    client.Rename("AutoUpdate/updateconfig.json", "AutoUpdate/updateconfig-2.json");
    QCOMPARE(Rules(client.Check("AutoUpdate/updateconfig-2.json").refusals),
             Words("updater-folder"));
}

void TestConfigCheck::fileOutsideTheClientIsComparedWithTheShippedOne()
{
    const ShippedClient client;
    const char *const outside = "../updateconfig.json";
    client.Write(outside, Text(GoodConfig()));
    QCOMPARE(Rules(client.Check(outside).warnings), QStringList());

    client.Write(outside, Text(With("appConfigFile", QStringLiteral("./~version/version.json"))));
    Outcome outcome = client.Check(outside);
    QCOMPARE(Rules(outcome.warnings), Words("other-config"));
    QVERIFY2(AreWhole(outcome.warnings), qPrintable(LinesOf(outcome.warnings)));

    client.Remove("AutoUpdate/AutoUpdate.exe");
    outcome = client.Check(outside);
    QCOMPARE(Rules(outcome.warnings), Words("updater-folder"));
    QVERIFY2(AreWhole(outcome.warnings), qPrintable(LinesOf(outcome.warnings)));
    QCOMPARE(Rules(outcome.refusals), QStringList());
}

void TestConfigCheck::missingFilesAreRefused()
{
    const ShippedClient client;
    const Outcome noFile = client.Check("AutoUpdate/other.json");
    QCOMPARE(Rules(noFile.refusals), Words("missing"));
    QVERIFY2(AreWhole(noFile.refusals), qPrintable(LinesOf(noFile.refusals)));

    const Outcome noFolder =
        CheckConfig({client.Path(QStringLiteral("AutoUpdate/updateconfig.json")),
                     client.Path(QStringLiteral("other")), kZip});
    QCOMPARE(Rules(noFolder.refusals), Words("missing"));
    QVERIFY2(AreWhole(noFolder.refusals), qPrintable(LinesOf(noFolder.refusals)));
}

void TestConfigCheck::controlCharactersDoNotReachTheLines()
{
    const QString forged = QStringLiteral("a\nb\u001b\u202e%1; ");
    QJsonObject config{{forged, 1}};
    for (const char *key : {"appName", "appConfigFile", "appPath", "updateCheckUrl",
                            "updatePackageUrl", "currentVersion", "noRemindVersion"})
        config.insert(QLatin1String(key), forged);
    const Outcome outcome = CheckText(Text(config));
    QVERIFY(outcome.refusals.size() > 5 && outcome.warnings.size() > 1);
    const Findings findings = outcome.refusals + outcome.warnings;
    for (const Finding &finding : findings) {
        for (const QChar character : finding.message)
            QVERIFY2(character.isPrint(), qPrintable(finding.message));
    }
}

QTEST_GUILESS_MAIN(TestConfigCheck)
#include "tst_configcheck.moc"
