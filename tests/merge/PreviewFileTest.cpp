#include "merge/PreviewFile.h"

#include <gtest/gtest.h>

namespace serienmail::merge {
namespace {

TEST(PreviewFile, NamesHoldRowAndAddressAndStayInTheFolder) {
    struct Case {
        int row;
        QString address;
        QString name;
    };
    const Case cases[] = {
        {1, QStringLiteral("anna@example.com"), QStringLiteral("1-anna@example.com.eml")},
        {12, QStringLiteral("  bernd@example.com "), QStringLiteral("12-bernd@example.com.eml")},
        {3, QStringLiteral("../../etc/passwd"), QStringLiteral("3-.._.._etc_passwd.eml")},
        {4, QStringLiteral("a\\b:c*d?e\"f<g>h|i"), QStringLiteral("4-a_b_c_d_e_f_g_h_i.eml")},
        {5, QStringLiteral("x\ty\x01z"), QStringLiteral("5-x_y_z.eml")},
        {6, QStringLiteral("jürgen@müller.de"), QStringLiteral("6-jürgen@müller.de.eml")},
        {7, QString(300, QLatin1Char('a')),
         QStringLiteral("7-") + QString(100, QLatin1Char('a')) + QStringLiteral(".eml")},
    };
    for (const Case& c : cases) {
        const QString name = previewFileName(c.row, c.address);
        EXPECT_EQ(name, c.name) << c.row;
        // The 300-character address comes out as "7-" plus 100 letters, and no name may hold a
        // slash.
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
    }
}

} // namespace
} // namespace serienmail::merge
