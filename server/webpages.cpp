// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "webpages.h"
#include "memopostbox.h"
#include "mimemessage.h"
#include "server_debug.h"
#include "sessionserver.h"

#include <QDateTime>
#include <QRegularExpression>

namespace
{
// Paths that start with this prefix are the ticket-checked data pages. answer() sends every other
// path to the front page, the portal page or the help table.
const QString s_dataDirectory = QStringLiteral("/exipml35/");

//! Static pages of the web site: path and title, with a line of text.
const struct {
    const char *path;
    const char *title;
    // The path is compared with the whole request path, so it carries no query. The text is plain
    // and is escaped when paragraph() wraps it.
    const char *text;
} s_helpPages[] = {
    {"/help/guide_hottip_v3_main.html", "Zemvik 활용 팁", "친구 목록에서 친구를 두 번 누르면 대화가 시작되고, 로그아웃한 친구에게는 쪽지가 열립니다."},
    {"/help/guide_faqsearch_list.html", "자주 묻는 질문", "쪽지는 받는 사람이 로그아웃해 있어도 전달되며, 다음 로그인 때 도착합니다."},
    {"/help/guide_demo_pc_v3_014.html", "이모티콘 사용법", "대화창의 이모티콘 단추를 누르거나 /방긋/ 같은 코드를 입력하세요."},
    {"/zemvikmvevent", "Mavrelo 이벤트", "지금은 진행 중인 이벤트가 없습니다."},
    {"/bbs/skin/sound/list.php", "알림 소리", "이 로컬 서비스에는 내려받을 알림 소리가 없습니다. 프로그램에 들어 있는 소리를 쓰세요."},
};

// The text is HTML-escaped, so callers pass plain text and never markup. For example, "a<b"
// becomes "<p>a&lt;b</p>\n".
QString paragraph(const QString &text)
{
    return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>\n");
}

// Builds three rows: name, nick and login id. The nick row falls back to the name when the nick is
// empty. Labels and values are both escaped, so the result can go straight into html() as body
// markup.
QString profileTable(const StoredAccount &account)
{
    QString rows;
    const auto row = [&rows](const QString &label, const QString &value) {
        rows += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(label.toHtmlEscaped(), value.toHtmlEscaped());
    };
    row(QStringLiteral("이름"), account.name);
    row(QStringLiteral("대화명"), account.nick.isEmpty() ? account.name : account.nick);
    row(QStringLiteral("아이디"), account.loginId);
    return QStringLiteral("<table>\n") + rows + QStringLiteral("</table>\n");
}
}

// The first pair with this key wins, so "a=1&a=2" gives "1". A missing key gives a null text.
// member() relies on that null to tell an absent "id" from a given one.
QString WebRequest::value(const QString &key) const
{
    for (const auto &pair : query) {
        if (pair.first == key) {
            return pair.second;
        }
    }
    return QString();
}

// Returns every value of the key in query order. repairGroups() depends on that order to pair each
// "buddycmn" with the "gid" at the same index.
QStringList WebRequest::values(const QString &key) const
{
    QStringList out;
    for (const auto &pair : query) {
        if (pair.first == key) {
            out.append(pair.second);
        }
    }
    return out;
}

// Neither pointer is owned. Both are used on every request, so the store and the session server
// must outlive this object.
WebPages::WebPages(ServiceStore *store, SessionServer *server)
    : m_pStore(store)
    , m_pServer(server)
{
}

// Only five characters are rewritten; every other character, "=" and non-ASCII included, passes
// through unchanged. Because "%" itself is encoded, an encoded value can be decoded back without
// ambiguity. For example, "a b&c" becomes "a%20b%26c", and "50%" becomes "50%25".
QString WebPages::encodeValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '%':
            out += QLatin1String("%25");
            break;
        case '&':
            out += QLatin1String("%26");
            break;
        case ' ':
            out += QLatin1String("%20");
            break;
        case '\r':
            out += QLatin1String("%0D");
            break;
        case '\n':
            out += QLatin1String("%0A");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Four checks must all pass, and any failure gives an invalid account. "cmn" must parse as a
// number, "ticket" must be non-empty, the ticket's account must be valid and have that cmn, and a
// given "id" must match.
StoredAccount WebPages::member(const WebRequest &request) const
{
    bool ok = false;
    const int cmn = request.value(QStringLiteral("cmn")).toInt(&ok);
    const QString ticket = request.value(QStringLiteral("ticket"));
    if (!ok || ticket.isEmpty()) {
        return StoredAccount();
    }
    // The account is looked up by the user id the session server holds for the ticket. Requiring
    // the request's cmn to equal that account's cmn means a ticket only opens its own member's
    // data.
    const StoredAccount account = m_pStore->account(m_pServer->userIdForTicket(ticket));
    if (!account.isValid() || account.cmn != cmn) {
        return StoredAccount();
    }
    const QString id = request.value(QStringLiteral("id"));
    // "id" is optional: when absent (null) it is not checked. When present it must equal the login
    // id, ignoring case, so "Kim" matches "kim".
    if (!id.isNull() && id.compare(account.loginId, Qt::CaseInsensitive) != 0) {
        return StoredAccount();
    }
    return account;
}

// Unlike member(), only the "t" ticket is read, with no cmn or id cross-check. An empty or missing
// ticket gives an invalid account without asking the store.
StoredAccount WebPages::ticketHolder(const WebRequest &request) const
{
    const QString ticket = request.value(QStringLiteral("t"));
    return ticket.isEmpty() ? StoredAccount() : m_pStore->account(m_pServer->userIdForTicket(ticket));
}

// Routing order is: data pages under the prefix, then the front page for "/" or "/index.html",
// then the portal page for "/index.php". Any other path is looked up in the help table, which
// answers 404 when nothing matches.
WebResponse WebPages::answer(const WebRequest &request)
{
    const QString &path = request.path;
    if (path.startsWith(s_dataDirectory)) {
        const QString page = path.mid(s_dataDirectory.size());
        // The branches below pick the handler by index into this list. Inserting or reordering an
        // entry changes which handler each page name reaches.
        static const QStringList pages{
            QStringLiteral("memoCnt.jsp"),
            QStringLiteral("memo.jsp"),
            QStringLiteral("get_profile.jsp"),
            QStringLiteral("get_invite_msg.jsp"),
            QStringLiteral("buddy_error_fix.jsp"),
        };
        // An unknown page name gets 404 before any ticket check, so a mistyped name reads as "not
        // found" even without a ticket.
        if (!pages.contains(page)) {
            return notFound();
        }
        const StoredAccount account = member(request);
        if (!account.isValid()) {
            qCDebug(KZEMVIK_SERVER) << "web: refused" << page << "without a valid ticket";
            return refused();
        }
        if (page == pages.at(0)) {
            return memoCount(account);
        }
        if (page == pages.at(1)) {
            // The memo page only answers cmd=query. Any other command gets 400 before any memo is
            // reserved.
            if (request.value(QStringLiteral("cmd")) != QLatin1String("query")) {
                return html(400, QStringLiteral("잘못된 요청"), paragraph(QStringLiteral("알 수 없는 명령입니다.")));
            }
            return memoQuery(account);
        }
        if (page == pages.at(2)) {
            return profile(account);
        }
        if (page == pages.at(3)) {
            return inviteMessages(account);
        }
        // Only the last list entry, buddy_error_fix.jsp, reaches this line, since the four before
        // it have returned.
        return repairGroups(account, request);
    }
    if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
        return html(200,
                    QStringLiteral("Zemvik"),
                    paragraph(QStringLiteral("이 컴퓨터에서 돌아가는 Zemvik 로컬 서비스입니다."))
                        + paragraph(QStringLiteral("친구와 대화하고, 로그아웃한 친구에게도 쪽지를 남길 수 있습니다.")));
    }
    if (path == QLatin1String("/index.php")) {
        return portalPage(request);
    }
    return helpPage(path);
}

// The answer is a small section of plain text. With three memos waiting it is "[newmsg]\ncnt=3\n".
WebResponse WebPages::memoCount(const StoredAccount &member)
{
    return text(QStringLiteral("[newmsg]\ncnt=%1\n").arg(m_pServer->memoPostbox()->waitingCount(member.cmn)));
}

WebResponse WebPages::memoQuery(const StoredAccount &member)
{
    WebResponse response;
    // The memos are reserved rather than taken away. Their ids go into memoIds, in line order, so
    // the web server confirms them once the answer is fully written or releases them for another
    // try.
    const QList<StoredMemo> memos = m_pServer->memoPostbox()->reserve(member.cmn);
    // A date must be exactly fourteen digits. Anything else, including a missing date, is replaced
    // by the current local time in yyyyMMddHHmmss form.
    static const QRegularExpression s_date(QStringLiteral("^\\d{14}$"));
    QString body;
    // seq numbers the lines of this one answer from 1 up; it is not stored with the memo.
    int seq = 0;
    for (const StoredMemo &memo : memos) {
        const MimeMessage message(memo.payload);
        QString content = message.getBody();
        // Only one trailing CRLF is removed; any earlier line breaks stay and are percent-encoded
        // below.
        if (content.endsWith(QLatin1String("\r\n"))) {
            content.chop(2);
        }
        QString date = message.getValue(QStringLiteral("date"));
        if (!s_date.match(date).hasMatch()) {
            date = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        }
        const StoredAccount sender = m_pStore->account(memo.senderId);
        // Each memo becomes one line of eight key=value pairs joined by "&". Text values are
        // encoded so an "&", blank or line break inside them cannot split the line. seq, from_cmn
        // and the checked date are digits only and go in unencoded.
        const QStringList pairs{
            QStringLiteral("seq=%1").arg(++seq),
            QStringLiteral("uuid=") + encodeValue(message.getValue(QStringLiteral("uuid"))),
            QStringLiteral("from_cmn=%1").arg(sender.cmn),
            QStringLiteral("from_id=") + encodeValue(memo.senderId),
            QStringLiteral("subject=") + encodeValue(message.getValue(QStringLiteral("title"))),
            QStringLiteral("to_ids=") + encodeValue(message.getValue(QStringLiteral("ref"))),
            QStringLiteral("recv_date=") + date,
            QStringLiteral("content=") + encodeValue(content),
        };
        body += pairs.join(QLatin1Char('&')) + QLatin1Char('\n');
        response.memoIds.append(memo.id);
    }
    // Status and content type stay at the WebResponse defaults: 200 and UTF-8 plain text.
    response.body = body.toUtf8();
    return response;
}

WebResponse WebPages::profile(const StoredAccount &member)
{
    // A stored value that is empty counts as unset, and the fallback is used.
    const auto setting = [this, &member](const QString &key, const QString &fallback) {
        const QString value = m_pStore->profileValue(member.cmn, key);
        return value.isEmpty() ? fallback : value;
    };
    // With nothing stored for the member, the body is
    // "allow_buddy_only=N\nallow_nonbuddy_chat=Y\n".
    return text(QStringLiteral("allow_buddy_only=%1\nallow_nonbuddy_chat=%2\n")
                    .arg(encodeValue(setting(QStringLiteral("allow_buddy_only"), QStringLiteral("N"))),
                         encodeValue(setting(QStringLiteral("allow_nonbuddy_chat"), QStringLiteral("Y")))));
}

WebResponse WebPages::inviteMessages(const StoredAccount &member)
{
    // The greeting of every request still waiting for the member's answer, by the requester's number.
    QString body = QStringLiteral("100 OK\n");
    const QList<StoredEntry> entries = m_pStore->entries(member.cmn);
    for (const StoredEntry &e : entries) {
        // Entries without a greeting text are left out. The "100 OK" line comes first even when no
        // line follows. A request from 1234 saying "hi there" adds "1234 hi%20there".
        if (e.rl && !e.fl && !e.message.isEmpty()) {
            body += QStringLiteral("%1 %2\n").arg(e.buddyCmn).arg(encodeValue(e.message));
        }
    }
    return text(body);
}

WebResponse WebPages::repairGroups(const StoredAccount &member, const WebRequest &request)
{
    // The two lists are paired by index. A buddy with no "gid" at its index counts as group "0".
    const QStringList buddies = request.values(QStringLiteral("buddycmn"));
    const QStringList groups = request.values(QStringLiteral("gid"));
    // More entries than MaxRepairs gets 400, and nothing is changed.
    if (buddies.size() > MaxRepairs) {
        return html(400, QStringLiteral("잘못된 요청"), paragraph(QStringLiteral("한 번에 고칠 수 있는 친구 수를 넘었습니다.")));
    }
    int fixed = 0;
    for (int i = 0; i < buddies.size(); ++i) {
        bool ok = false;
        const int buddy = buddies.at(i).toInt(&ok);
        // Only the default group is a place the repair may put somebody.
        if (!ok || groups.value(i, QStringLiteral("0")) != QLatin1String("0")) {
            continue;
        }
        // A buddy counts only when all three hold, checked in order with short-circuit. The buddy
        // must be on the member's forward list and in no group, and the add to the default group
        // must succeed. For "buddycmn=5&gid=0&buddycmn=7&gid=2", only 5 is considered at all.
        if (m_pStore->entry(member.cmn, buddy).fl && !m_pStore->isInAnyGroup(member.cmn, buddy)
            && m_pStore->addMembership(member.cmn, buddy, ServiceStore::DefaultGroupId)) {
            ++fixed;
        }
    }
    // fixed counts successful adds only. Skipped or failed entries still give "100 OK", for
    // example "100 OK\nfixed=1\n".
    return text(QStringLiteral("100 OK\nfixed=%1\n").arg(fixed));
}

// Four codes answer fixed pages to anybody. The seven personal codes need a valid "t" ticket. Any
// other code, including a missing one, gets 404.
WebResponse WebPages::portalPage(const WebRequest &request)
{
    const QString code = request.value(QStringLiteral("code"));
    if (code == QLatin1String("A018")) {
        return html(200,
                    QStringLiteral("회원 가입"),
                    paragraph(QStringLiteral("로컬 서비스의 계정은 명령으로 만듭니다:"))
                        + QStringLiteral("<pre>zemvik-localservice add-account ID PASSWORD NAME</pre>\n"));
    }
    if (code == QLatin1String("A019")) {
        return html(200,
                    QStringLiteral("아이디/비밀번호 찾기"),
                    paragraph(QStringLiteral("로컬 서비스는 비밀번호를 보관하지 않습니다. 새 계정을 만들어 쓰세요.")));
    }
    if (code == QLatin1String("G047")) {
        return html(200,
                    QStringLiteral("무료 문자"),
                    paragraph(QStringLiteral("이 로컬 서비스는 휴대폰으로 문자를 보내지 않습니다. 친구에게는 쪽지를 남기세요.")));
    }
    if (code == QLatin1String("E069")) {
        return html(200,
                    QStringLiteral("Zemvik 사용법"),
                    paragraph(QStringLiteral("로그인하면 친구 목록이 보입니다. 친구를 두 번 눌러 대화하고, 쪽지 보내기로 쪽지를 남기세요.")));
    }
    static const QStringList personal{QStringLiteral("F009"),
                                      QStringLiteral("F010"),
                                      QStringLiteral("D007"),
                                      QStringLiteral("D011"),
                                      QStringLiteral("D012"),
                                      QStringLiteral("D023"),
                                      QStringLiteral("D024")};
    // An unknown code is reported as not found before the ticket is looked at.
    if (!personal.contains(code)) {
        return notFound();
    }
    const StoredAccount holder = ticketHolder(request);
    if (!holder.isValid()) {
        return refused();
    }
    if (code == QLatin1String("F009") || code == QLatin1String("F010")) {
        bool ok = false;
        const int cmn = request.value(QStringLiteral("param")).toInt(&ok);
        // A non-numeric or missing "param" gives an invalid account, which is refused below.
        const StoredAccount shown = ok ? m_pStore->account(cmn) : StoredAccount();
        // A profile is shown to its owner and to the people on the owner's list.
        const bool allowed =
            shown.isValid() && (shown.cmn == holder.cmn || m_pStore->entry(holder.cmn, shown.cmn).fl || m_pStore->entry(holder.cmn, shown.cmn).rl);
        // F010 is narrower than F009: beyond being allowed, the shown profile must be the holder's
        // own.
        if (!allowed || (code == QLatin1String("F010") && shown.cmn != holder.cmn)) {
            return refused();
        }
        return html(200, code == QLatin1String("F010") ? QStringLiteral("내 프로필") : QStringLiteral("프로필"), profileTable(shown));
    }
    // Every personal D code gives the same page for the ticket holder, named by nick or else by
    // name. "param" is not read for these codes.
    return html(200,
                QStringLiteral("Mavrelo 미니홈"),
                paragraph(QStringLiteral("%1 님의 미니홈입니다. 아직 올라온 글이 없습니다.").arg(holder.nick.isEmpty() ? holder.name : holder.nick)));
}

// A linear search of the help table by exact path; the first match wins.
WebResponse WebPages::helpPage(const QString &path)
{
    for (const auto &page : s_helpPages) {
        if (path == QLatin1String(page.path)) {
            // Title and text are stored as UTF-8 bytes and converted here before escaping.
            return html(200, QString::fromUtf8(page.title), paragraph(QString::fromUtf8(page.text)));
        }
    }
    return notFound();
}

WebResponse WebPages::text(const QString &body)
{
    WebResponse response;
    response.body = body.toUtf8();
    return response;
}

// Only the title is escaped here; bodyHtml goes in as it is, so callers must escape their own
// text, as paragraph() and profileTable() do. The title fills both placeholders marked 1, in the
// head and in the heading. Both arguments are substituted in one pass, so a "%2" inside the title
// is not replaced again.
WebResponse WebPages::html(int status, const QString &title, const QString &bodyHtml)
{
    WebResponse response;
    response.status = status;
    response.contentType = "text/html; charset=UTF-8";
    response.body = QStringLiteral(
                        "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                        "<body>\n<h1>%1</h1>\n%2</body></html>\n")
                        .arg(title.toHtmlEscaped(), bodyHtml)
                        .toUtf8();
    return response;
}

// The answer for any request whose ticket does not check out: 403 with a page asking to sign in
// again from the messenger.
WebResponse WebPages::refused()
{
    return html(403, QStringLiteral("로그인이 필요합니다"), paragraph(QStringLiteral("로그인 정보가 맞지 않습니다. 메신저에서 다시 로그인한 뒤 여세요.")));
}

// The single 404 page used for unknown data pages, portal codes and help paths.
WebResponse WebPages::notFound()
{
    return html(404, QStringLiteral("페이지가 없습니다"), paragraph(QStringLiteral("찾는 페이지가 없습니다.")));
}
