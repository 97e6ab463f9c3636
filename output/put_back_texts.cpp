/*
 * Turns the kinds and values of put-back, undo and conversion reasons into the Japanese sentences
 * that the windows show. A reason's kind picks a sentence from one of two constant tables, a
 * rewording step turns its raw values into words that suit that sentence, and one substitution
 * step puts them in. A reason that holds others is worded from the inside out, so a nested
 * conversion reason is already a finished sentence when the outer one takes it as a value. Kinds
 * outside the tables fall back to English text. No state is kept between calls.
 */
#include "put_back_texts.hpp"

#include <QFile>
#include <array>
#include <cstring>

#include "decode/png_file.hpp"
#include "decode/tim_decoder.hpp"

namespace {

using rastek::decode::DecodeReason;
using rastek::decode::DecodeWhy;
using rastek::putback::Problem;
using rastek::putback::Why;

// Decodes bytes as Qt decodes file names, the reverse of the QFile::encodeName with which the
// chosen paths are handed to the put-back, so a path comes back as the user knows it. Numbers and
// keywords among the values pass through here too.
QString fromBytes(const std::string& text)
{
    return QFile::decodeName(QByteArray::fromStdString(text));
}

// The end of each text about a record whose image the search does not find as it says.
#define NOT_AS_RECORDED u"。そのあとファイルが変わったか、記録がその中身を表していません。何も書き込みません"

// One text a kind, %1, %2 ... standing for its values in order.
struct Text {
    // Read only by the compile-time order check; at run time a text is found by its place in the
    // table, not by this field.
    Why kind;
    // The numbers may stand in any order, and a value that no number names is dropped: the
    // DamagedLine text starts at %2, because problemLine shows the first value as the subject.
    const char16_t* text;
};

// The place of a row is its kind's number less one, so a new kind goes into the enum and into this
// table at the same place. Where a number touches the words beside it without a space, as in
// "%4読みました" or the %3 that ends SourceNoLongerHolds, shownValues supplies the joining words or
// spaces, or an empty string. Change such a text and its case there together.
constexpr Text kTexts[] = {
    {Why::System, u"%1"},
    {Why::NotInRecord, u"記録 %1 にこの画像の行がありません"},
    {Why::NotInRecordDamaged, u"記録 %1 にこの画像の行がありません (%2 行が壊れています。最初は %3 行目)"},
    {Why::DamagedLine, u"%2 行目が壊れています (%3)。その行を直すか消すか、書き戻す画像を選んでください"},
    {Why::NoRecord, u"横に記録 (%1) がありません。「書き戻せるように記録する」を入れて取り出してください"},
    {Why::RecordUnreadable, u"記録 %1 を読めません : %2"},
    {Why::CantBeRead, u"読めません : %1"},
    {Why::CantBeWritten, u"書き込めません : %1"},
    {Why::CantBeCreated, u"作れません : %1"},
    {Why::CantBeLocked, u"ロックできません : %1"},
    {Why::Busy, u"ほかの書き戻しか取り消しが使っています"},
    {Why::UndoNotOurs, u"Rastek の取り消し用のファイルではありません。よそへ移してください"},
    {Why::UndoDamaged, u"%1 バイト目が壊れています。何も取り消せず、これがある間は何も書き込みません"},
    {Why::SizeChanged, u"大きさが %1 バイトです。%2 の書き戻しのあとは %3 バイトでした (%4)"},
    {Why::UndoCutShort, u"%1 の書き戻しの取り消しが途中で止まっています。取り消しをもう一度してください"},
    {Why::NotAsPutBack, u"%1 の書き戻しで書いたものが %2 バイト目からありません。%3 はほかのファイルのものか、"
                        u"そのあと何かが変えました。このままにするには取り消し用のファイルをよそへ移してください"},
    {Why::CutAndChanged, u"%1 の書き戻しが途中で止まり、そのあと何かが %2 バイト目から変えました"},
    {Why::CutBeforeChange, u"書き戻しが何も変える前に止まっていました。元のままです"},
    {Why::CutEarlierUntouched, u"%1 の書き戻しは何も変える前に止まっていました。元のままです"},
    {Why::CutEarlierWhole, u"%1 の書き戻しはすべて書いたあとで止まっていました。その書き戻しが全部入っています"
                           u" (取り消しで戻せます)"},
    {Why::CutEarlierInPart, u"%1 の書き戻しは書いている途中で止まっていて、一部だけ書かれています。書き戻すと"
                            u"まずそれを済ませ、取り消すと元に戻ります"},
    {Why::MixedLayouts, u"画像が%1と%2の両方で取り出されています。別々に書き戻してください"},
    {Why::NoImageThere, u"%1 の %3 バイト目に %2 バイトの画像がありません (%4読みました。短くなったか、"
                        u"別のファイルです)"},
    {Why::SourceCantBeRead, u"%1 を読めません : %2"},
    {Why::SourceNoLongerHolds, u"%1 の %2 バイト目の画像が、取り出したあとで変わっています%3"},
    {Why::NoFiles, u"この画像の TIM も PNG もありません"},
    {Why::BothEdited, u"どちらも取り出したときと違います。片方だけ変えてください"},
    {Why::TimLength, u"長さが %1 バイトです。画像は %2 バイトです"},
    {Why::Conversion, u"変換できません : %1"},
    {Why::ConversionWarning, u"%1"},
    {Why::MadeWrongLength, u"%2 バイトの画像から %1 バイトができました"},
    {Why::SameBytes, u"%1 の同じところに両方が書き込むことになります。片方だけ書き戻してください"},
    {Why::DoubtfulSector, u"この画像のある %2 のセクタ %1 は%3。わざとのプロテクトかもしれないので、何も書き込み"
                          u"ません (それでも書き換えるにはコマンドラインの --force で)"},
    {Why::EarlierNotSettled, u"前に途中で止まった書き戻しを片づけられません : %1"},
    {Why::ChangedWhileChecked, u"確かめている間に変わりました"},
    {Why::ChangedWhileWriting, u"書いている間に変わりました (%1 バイト目)"},
    {Why::NotMarkedComplete, u"済みの印をつけられません (%1)。次の書き戻しか取り消しでつけます"},
    {Why::SourceGone, u"元のファイル %1 : %2 (移したか名前を変えましたか?)"},
    {Why::PathSystem, u"%1 : %2"},
    {Why::UndoNoFile, u"取り消し用のファイル (%1) がありません"},
    {Why::UndoOtherFile, u"%1 は Rastek の取り消し用のファイルではありません"},
    {Why::UndoFileDamaged, u"%1 は %2 バイト目が壊れています"},
    {Why::NothingLeftToUndo, u"取り消す書き戻しが残っていません"},
    {Why::UndoSizeChanged, u"大きさが %1 バイトです。%2 の書き戻しのあとは %3 バイトでした。何も書き込んでいません"},
    {Why::UndoNotAsPutBack, u"%1 の書き戻しで書いたものが %2 バイト目からありません。%3 はほかのファイルのものか、"
                            u"そのあと何かが変えました。何も書き込んでいません"},
    {Why::UndoPartlyChanged, u"%1 の書き戻しで書いたものの一部を、そのあと何かが変えました。何も書き込んでいません"},
    {Why::UndoWriteFailed, u"書き込めません : %1。取り消しをもう一度すると済みます"},
    {Why::UndoNotShortened, u"元のバイトに戻しましたが、%1 を短くできません (%2)。取り消しをもう一度すると済みます"},
    {Why::UndoRemovalNotDurable, u"元のバイトに戻し、%1 を消しましたが、消したことをディスクに確かめられません (%2)。"
                                 u"ディスクに届く前にマシンが止まると取り消し用のファイルが戻ります。そのときは"
                                 u"取り消しをもう一度すると済みます"},
    {Why::UndoCutBegun, u"何も変える前に止まった書き戻しの、書きかけの取り消し用の記録を消しました"},
    {Why::UndoCutPutBack, u"%1 の書き戻しは途中で止まっていました。元のバイトに戻します"},
    {Why::UndoCutUndo, u"%1 の書き戻しの取り消しが途中で止まっていました。今済ませました"},
    {Why::SourceNotRegular, u"%1。画像を取り出したファイルではないので、何も書き込みません (これを名指す記録は"
                            u"信用できません)"},
    {Why::SourceReplaced, u"開いている間にほかのファイルと入れ替わりました。何も書き込みません"},
    {Why::PlainIntoRaw, u"%1 バイトの生のセクタでできていますが、画像はそのままのファイルとして取り出されて"
                        u"います (%2)。このまま書き戻すと、またがるセクタの枠と符号を壊します。セクタを読み解いて"
                        u"取り出し直してください (それでも書き込むにはコマンドラインの --force で)"},
    {Why::SearchFindsNone, u"検索は %1 に画像を見つけません" NOT_AS_RECORDED},
    {Why::SearchFindsOtherLength, u"検索は %1 に %2 バイトの画像を見つけます。記録では %3 バイトです" NOT_AS_RECORDED},
    {Why::SearchFindsOtherMode, u"検索は %1 にモード %2 の画像を見つけます。記録ではモード %3 です" NOT_AS_RECORDED},
    {Why::PixelsElsewhere, u"ピクセルはビデオメモリの %1 にあります。記録では %2 です" NOT_AS_RECORDED},
    {Why::TablesElsewhere, u"パレットはビデオメモリの%1。記録では %2 です" NOT_AS_RECORDED},
    {Why::NoPictureThere, u"%1 の画像には絵がありません。記録では絵のある画像です" NOT_AS_RECORDED},
    {Why::TimRefused, u"この TIM では書き戻せません : %1"},
    {Why::FileChangedSize, u"書き戻す間に変わりました。今は %1 バイトです"},
    {Why::FileEndsEarly, u"書き戻す間に変わりました。途中で終わっています"},
    {Why::ChangedWhilePutBack, u"書き戻す間に変わりました"},
    {Why::LeftOutLaterLine, u"記録 %1 のあとの行が、これを除いてその TIM ファイルを名指しています"},
    {Why::LeftOutUnnamed, u"記録 %1 にこのファイルの行がありません%2。書き戻せるのは取り出しで書いたファイルだけです"},
    {Why::OutOfMemory, u"メモリが足りません"},
    {Why::OutOfMemoryWhileWriting, u"書いている間にメモリが足りなくなりました。一部だけ書き込まれています : 同じ書き戻しを"
                                   u"もう一度すると済み、取り消すと元に戻ります"},
    {Why::EarlierPutBackKept, u"取り出したときのままですが、%1 のこの画像には %2 の書き戻しが入っていて、このファイル"
                              u"はそれより古いので、そのままにします (その書き戻しは「書き戻しを取り消す」で戻せます)"},
    {Why::SourceIsContainer, u"%1 (圧縮したディスクイメージ) なので、何も書き込みません。%2 .bin と .cue に戻し、"
                             u"「書き戻せるように記録する」でその .bin から取り出して書き戻してから、%3"},
};

// The conversion's own reasons, and those of an image's layout.
struct DecodeText {
    DecodeWhy kind;
    const char16_t* text;
};

// Laid out like kTexts and indexed the same way by decodeText. Values that need rewording get it
// in shownDecodeValues. The texts of inner reasons are numbered after the reason's own values, so
// adding a value to a kind that has inner reasons moves their numbers.
constexpr DecodeText kDecodeTexts[] = {
    {DecodeWhy::CutShort, u"途中で切れています : 画像には %1 バイト要りますが、%2 バイトしかありません"},
    {DecodeWhy::WidthNotWholePixels, u"24 bit の画像の幅 (%1) がピクセルの切れ目になりません : 2 × %1 バイトが 3 の倍数"
                                     u"ではありません"},
    {DecodeWhy::PixelLengthsDisagree, u"長さが合いません : 画素ブロックの長さは %1 で、その %2 × %3 には %4 要ります"},
    {DecodeWhy::TableLengthsDisagree, u"長さが合いません : パレットのブロックの長さは %1 で、その %2 × %3 色には %4 要ります"},
    {DecodeWhy::TooFewColours, u"パレットの色は %1 色で、%3 bit の画像に要る %2 色に足りません"},
    {DecodeWhy::EmptyImage, u"空の画像です : 画素ブロックが %1 × %2 です"},
    {DecodeWhy::TooShort, u"TIM 画像には短すぎます : %1 バイトです (ヘッダだけで %2 バイトです)"},
    {DecodeWhy::NotTim, u"TIM 画像ではありません : 最初のバイトが 0x10 ではありません"},
    {DecodeWhy::UnknownMode, u"知られた種類の TIM 画像ではありません : モード %1 (分かるのは 0, 1, 2, 3, 8, 9 です)"},
    {DecodeWhy::NoSuchTable, u"パレット %1 はありません : 画像のパレットは %2"},
    {DecodeWhy::NoMemoryForPixels, u"%1 × %2 ピクセルのメモリが足りません"},
    {DecodeWhy::ImageNotTim, u"元の画像が TIM 画像ではありません"},
    {DecodeWhy::TimHeadersMissing, u"TIM 画像ではありません : ヘッダがそろっていません"},
    {DecodeWhy::OtherMode, u"モードが違います : TIM はモード %1、画像はモード %2 です"},
    {DecodeWhy::TimNotWhole, u"TIM が画像としてそろっていません : %1"},
    {DecodeWhy::OtherTableCount, u"パレットの数が違います : TIM は %1、画像は %2 です"},
    {DecodeWhy::OtherTableRect, u"パレットの位置が違います : TIM は %1、画像は %2 です"},
    {DecodeWhy::OtherPixelRect, u"画素の位置が違います : TIM は %1、画像は %2 です"},
    {DecodeWhy::PixelsBeginElsewhere, u"画素の始まる所が違います : TIM は %1 バイト目、画像は %2 バイト目です"},
    {DecodeWhy::HeadersDiffer, u"TIM のヘッダが %1 バイト目から画像のと違います : そのまま書き込みます"},
    {DecodeWhy::OtherLength, u"長さが違います : TIM は %1 バイト、画像は %2 バイトです"},
    {DecodeWhy::ImageUnreadable, u"元の画像を読めません"},
    {DecodeWhy::ImageNoPicture, u"元の画像に絵がありません (%1)。置き換えられるのは TIM の編集だけです"},
    {DecodeWhy::NotInTable, u"%1 個のピクセルの色がパレット %2 にありません。最初は (%3, %4) の %5 です"},
    {DecodeWhy::TooManyToFit, u"%1 個のピクセルの色がパレット %2 にありません : パレットを作り直すには多すぎます"
                              u" (%3 個まで)"},
    {DecodeWhy::FitFailed, u"libimagequant が色を合わせられません"},
    {DecodeWhy::TableFitted, u"パレット %1 を絵に合わせて作り直しました : %2 色が変わり、ビデオメモリの %3 にあるこの"
                             u"パレットを使うほかの画像の色も変わります"},
    {DecodeWhy::NoRoom, u"パレット %1 に新しい色がすべては入りません : %2 個のピクセルはいちばん近い色になりました"},
    {DecodeWhy::AlphaLeftOut, u"24 bit の画像には透明がありません : %1 個のピクセルのアルファは使いません"},
    {DecodeWhy::MoreBytesAsked, u"画像にあるより多くのバイトを求められました"},
    {DecodeWhy::NoMemoryToConvert, u"PNG を変換するメモリが足りません"},
    {DecodeWhy::NotPng, u"PNG ファイルではありません"},
    {DecodeWhy::OtherSize, u"大きさが違います : PNG は %1 × %2 ピクセル、画像は %3 × %4 ピクセルです"},
    {DecodeWhy::PngDamaged, u"PNG が壊れています (%1)"},
    {DecodeWhy::PngEndsEarly, u"PNG が壊れています : ファイルが途中で終わっています"},
    {DecodeWhy::PngPixelsStopShort, u"PNG が壊れています : ピクセルが途中までしかありません%1"},
    {DecodeWhy::PngColourPastPalette, u"PNG が壊れています : (%1, %2) のピクセルの色 %3 が、%4 色のパレットにありません"},
    {DecodeWhy::NoMemoryForPngPixels, u"PNG のピクセルのメモリが足りません"},
    {DecodeWhy::PngUnreadable, u"PNG ファイルを読めません : %1"},
    {DecodeWhy::PngUnopenable, u"PNG ファイルを開けません : %1"},
    {DecodeWhy::NoMemoryToReadPng, u"PNG を読むメモリが足りません"},
    {DecodeWhy::PngNoMoreRows, u"PNG にもう行がありません"},
    {DecodeWhy::NotGreyOfRamp, u"CLUT のない画像の %1 個のピクセルが、描くのに使うグレー (%2 段階) のどれでもありません。"
                               u"最初は (%3, %4) の %5 です"},
    {DecodeWhy::SystemError, u"%1"},
    {DecodeWhy::NoLongerHeld, u"ファイルのその場所にもうこの画像がありません"},
    {DecodeWhy::TooLargeToShow, u"大きすぎて表示できません : %1 バイトです"},
    {DecodeWhy::NoTableOfItsOwn, u"パレットがありません : %1 bit の画像です"},
    {DecodeWhy::TableNotWhole, u"パレットがそろっていません"},
};

// Every kind has its text, at the place of its number.
template <class Kind, class Table>
constexpr bool textsInOrder(const Table& texts)
{
    // Kinds count from 1, as 0 stands for a reason without a kind: row 0 must hold kind 1, row 1
    // kind 2, and so on.
    for (std::size_t i = 0; i < std::size(texts); ++i)
        if (std::size_t(texts[i].kind) != i + 1) return false;
    // The loop alone would accept a table that lacks its last rows, and a lookup of such a kind
    // would then read past the end. With kinds 1 to 3, Count is 4 and the table must have 3 rows:
    // 3 + 1 == 4.
    return std::size(texts) + 1 == std::size_t(Kind::Count);
}
// Both tables are checked while compiling, so a kind added, removed or moved in just one place
// stops the build instead of showing the wrong sentence.
static_assert(textsInOrder<Why>(kTexts), "one text for each kind of reason, in the order of the kinds");
static_assert(textsInOrder<DecodeWhy>(kDecodeTexts), "one text for each kind of the conversion's reasons, in order");

// The text with %1 to %9 replaced by the values, in one pass: a value's own "%1" stays.
QString filled(const QString& text, const QStringList& values)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A "%" at the very end, or one before something other than a digit, gives -1, and "%0"
        // gives 0; these are copied as they stand. Just one digit is read, so "%12" would be value
        // 1 followed by "2".
        const int number = i + 1 < text.size() && text[i] == u'%' ? text[i + 1].digitValue() : -1;
        if (number < 1) {
            result += text[i];
            continue;
        }
        // A number beyond the list yields an empty string, so a reason with too few values leaves
        // a gap in its sentence rather than failing. With values A and B, "%2 (%1)" becomes "B
        // (A)".
        result += values.value(number - 1);
        // Steps over the digit; the loop's own step then passes the "%", so neither is copied.
        ++i;
    }
    return result;
}

QString modeWords(const QString& mode)
{
    const int bits = rastek::decode::bitsPerPixelOf(std::uint8_t(mode.toUInt()));
    // A mode for which no bit depth is known, reported as 0, is shown as its bare number.
    return bits ? QStringLiteral("%1 (%2 bit)").arg(mode).arg(bits) : mode;
}

// The values of a reason of the conversion as its texts show them.
QStringList shownDecodeValues(const DecodeReason& why)
{
    QStringList values;
    for (const std::string& value : why.values) values << fromBytes(value);
    // Replaces a value only if the reason has it, so a short list keeps its length and the inner
    // reasons added below keep their places.
    const auto set = [&](qsizetype i, const QString& text) {
        if (i < values.size()) values[i] = text;
    };
    switch (why.kind) {
    case DecodeWhy::NoSuchTable: {
        // The second value is the number of palettes, shown with the range of valid indices: "1"
        // becomes "1 つ (0) です", and "4" becomes "4 個 (0 ～ 3) です".
        const QString count = values.value(1);
        set(1, count == u"1" ? QStringLiteral("1 つ (0) です")
                             : QStringLiteral("%1 個 (0 ～ %2) です").arg(count).arg(count.toLongLong() - 1));
        break;
    }
    case DecodeWhy::OtherMode:
        // Both values are modes, the TIM's and the image's, so each gets its bit depth.
        for (QString& mode : values) mode = modeWords(mode);
        break;
    case DecodeWhy::OtherTableRect:
        // An empty rectangle means there is no palette; without the word the sentence would have a
        // hole after "TIM は" or "画像は".
        for (QString& rect : values)
            if (rect.isEmpty()) rect = QStringLiteral("なし");
        break;
    // The detail is optional: its space and brackets are added here, so that without it the
    // sentence ends cleanly.
    case DecodeWhy::PngPixelsStopShort:
        set(0, values.value(0).isEmpty() ? QString() : QStringLiteral(" (%1)").arg(values.value(0)));
        break;
    default: break;
    }
    // Comes after the switch, whose cases index the reason's own values alone. A reason with no
    // values of its own has its first inner reason at %1. decodeText calls back into this
    // function, so nesting of any depth is worded.
    for (const DecodeReason& inner : why.inner) values << decodeText(inner);
    return values;
}

// How the source's bytes were read, as a value of MixedLayouts and NoImageThere says it.
QString layoutWords(const std::string& sectorSize)
{
    // "0" stands for a file read as it is, without sectors; anything else is shown as the sector
    // size in bytes.
    return sectorSize == "0" ? QStringLiteral("そのままのファイルとして")
                             : QStringLiteral("%1 バイトのセクタとして").arg(fromBytes(sectorSize));
}

// Where the search looked, from the first four values of SearchFindsNone and its kin: the
// source, the offset, the sector size or 0, "lenient" or "".
QString placeWords(const QStringList& values)
{
    // With fewer than four values the place can't be described in full, so just the source is
    // named.
    if (values.size() < 4) return values.value(0);
    // One arg call with all four values replaces them in a single pass, so a source path that
    // itself contains "%2" stays intact; chained calls would fill it in. The values "A.BIN",
    // "2048", "0" and "" give "A.BIN の 2048 バイト目 (そのままのファイルとして読んで)".
    return QStringLiteral("%1 の %2 バイト目 (%3読んで%4)")
        .arg(values[0], values[1], layoutWords(values[2].toStdString()),
             values[3].isEmpty() ? QString() : QStringLiteral("、ヘッダの乱れた画像も探して"));
}

QString sourceKindWords(const QString& kind)
{
    // The keys are fixed English words carried in the reason. One that matches none of them gets
    // the general wording at the end.
    if (kind == u"directory") return QStringLiteral("フォルダです");
    if (kind == u"device") return QStringLiteral("デバイスです");
    if (kind == u"FIFO") return QStringLiteral("FIFO です");
    if (kind == u"socket") return QStringLiteral("ソケットです");
    return QStringLiteral("普通のファイルではありません");
}

// A compressed disc image's kind, how it is extracted and how it is made again, as the values of
// SourceIsContainer's text.
QStringList containerWords(const QString& kind)
{
    // The three strings returned become %1, %2 and %3 of the text, so their number and order must
    // match it.
    if (kind == u"chd")
        return {QStringLiteral("CHD"), QStringLiteral("chdman extractcd で"), QStringLiteral("chdman createcd で圧縮し直してください")};
    if (kind == u"pbp")
        return {QStringLiteral("PBP"), QStringLiteral("PBP を展開するツールで"), QStringLiteral("PBP に作り直してください")};
    // Reached by every kind other than "chd" and "pbp"; a further kind needs its own case above.
    return {QStringLiteral("ECM"), QStringLiteral("unecm で"), QStringLiteral("ecm で圧縮し直してください")};
}

// Why images were taken out as plain bytes, as a value of PlainIntoRaw says it.
QString plainWords(const QString& why)
{
    // The prefix "cue " is four characters long, so "cue 5" leaves "5", the line of the cue sheet.
    if (why.startsWith(u"cue ")) return QStringLiteral("キューシートの行 %1 による").arg(why.mid(4));
    if (why == u"unknown") return QStringLiteral("記録の行に理由がありません。古い rastek が書いた行です");
    if (why == u"off")
        return QStringLiteral("セクタを読み解かずに : --sectors off、ウィンドウでは「CD イメージはセクタを読み解く」を外して");
    if (why == u"auto") return QStringLiteral("そのときはセクタと分かりませんでした");
    // Whatever matched nothing above is taken to be the value given to --sectors and is shown word
    // for word.
    return QStringLiteral("--sectors %1 で。セクタはそうではありませんでした").arg(why);
}

// The values as the texts show them.
QStringList shownValues(const rastek::putback::Reason& why)
{
    QStringList values;
    // The nested conversion reason goes first, so it is %1 and the reason's own values start at
    // %2. The indices in the cases below count it too.
    if (!why.detail.empty()) values << decodeText(why.detail);
    for (const std::string& value : why.values) values << fromBytes(value);
    switch (why.kind) {
    case Why::SourceNotRegular:
        if (!values.isEmpty()) values[0] = sourceKindWords(values[0]);
        break;
    // The single keyword is replaced by three strings, so the list grows here from one value to
    // three.
    case Why::SourceIsContainer: values = containerWords(values.value(0)); break;
    case Why::PlainIntoRaw: {
        QStringList reasons;
        // The first value is the sector size and each later one a reason. However many there are,
        // they are joined into %2: "2352", "auto" and "unknown" give two sentences with " / "
        // between them.
        for (qsizetype i = 1; i < values.size(); ++i) reasons << plainWords(values[i]);
        values = QStringList{values.value(0), reasons.join(QStringLiteral(" / "))};
        break;
    }
    case Why::SearchFindsNone:
    case Why::SearchFindsOtherLength:
    case Why::SearchFindsOtherMode:
    case Why::NoPictureThere:
        // The first four values shrink to one, so the fifth becomes %2 and the sixth %3, as the
        // search texts number them. With four values or fewer, nothing follows the place.
        values = QStringList{placeWords(values)} + values.mid(4);
        break;
    case Why::TablesElsewhere:
        // Empty means that the palettes are nowhere in video memory. The verb differs between the
        // two cases, so it comes with the value and not from the text.
        if (!values.isEmpty())
            values[0] = values[0].isEmpty() ? QStringLiteral("どこにもありません") : u' ' + values[0] + QStringLiteral(" にあります");
        break;
    case Why::LeftOutUnnamed:
        // The second value counts the damaged lines; when empty, the remark in brackets is dropped
        // whole.
        if (values.size() > 1) values[1] = values[1].isEmpty() ? QString() : QStringLiteral(" (%1 行が壊れています)").arg(values[1]);
        break;
    case Why::MixedLayouts:
        for (QString& value : values) value = layoutWords(value.toStdString());
        break;
    case Why::NoImageThere:
        // Just the fourth value is a sector size here; the others are a source, a length and an
        // offset and are shown as they are.
        if (values.size() > 3) values[3] = layoutWords(values[3].toStdString());
        break;
    case Why::SourceNoLongerHolds:
        // The third value is a mark, not a text: if it isn't empty, the size of the source has
        // changed as well.
        if (values.size() > 2) values[2] = values[2].isEmpty() ? QString() : QStringLiteral(" (大きさも)");
        break;
    // The third value says what is doubtful: "header" for a damaged header, anything else for an
    // EDC that does not match.
    case Why::DoubtfulSector:
        if (values.size() > 2)
            values[2] = values[2] == u"header" ? QStringLiteral("ヘッダが壊れています")
                                               : QStringLiteral("EDC が合いません");
        break;
    default: break;
    }
    return values;
}


} // namespace

QString decodeText(const DecodeReason& why)
{
    const auto kind = std::size_t(why.kind);
    // Keeps the table lookup below in range: kind 0 would index before the first row, and Count or
    // more past the last. Such a reason is shown in English.
    if (kind == 0 || kind >= std::size_t(DecodeWhy::Count)) return fromBytes(rastek::decode::englishText(why));
    return filled(QString::fromUtf16(kDecodeTexts[kind - 1].text), shownDecodeValues(why));
}

QString notShownText(const rastek::decode::NotShown& why)
{
    using Kind = rastek::decode::NotShown::Kind;
    // An image that is shown gives an empty string. Each failure uses its own fields of the
    // reason: the error number, the nested reason, or the width and height. The return after the
    // switch covers a number that is none of these kinds.
    switch (why.kind) {
    case Kind::Shown: return {};
    // strerror gives its message in the encoding of the locale, not in that of file names, hence
    // fromLocal8Bit.
    case Kind::CannotOpen: return QString::fromLocal8Bit(std::strerror(why.error));
    case Kind::NoImage: return decodeText(why.why);
    case Kind::TooLarge: return tooLargeText(why.width, why.height);
    case Kind::CannotRead: return QString::fromLocal8Bit(rastek::decode::readFailureText(why.error));
    }
    return {};
}

QString tooLargeText(std::uint32_t width, std::uint32_t height)
{
    return QStringLiteral("大きすぎます : %1 × %2 ピクセルで、ビデオメモリに入りません").arg(width).arg(height);
}

QString reasonText(const rastek::putback::Reason& why, const std::string& english)
{
    const auto kind = std::size_t(why.kind);
    // The caller's English text stands in when the reason has no kind. UndoPutBack1Click relies on
    // this for notes without a matching reason, for which it passes a default one.
    if (kind == 0 || kind >= std::size_t(Why::Count)) return fromBytes(english);
    return filled(QString::fromUtf16(kTexts[kind - 1].text), shownValues(why));
}

QString reasonText(const Problem& problem)
{
    // The sentence says what went wrong; what the failure left in the file is added after it,
    // according to `written`.
    QString text = reasonText(problem.why, problem.reason);
    // Worked out again because the filled sentence no longer shows which part came from which
    // value; the InPart case needs the last one.
    const QStringList values = shownValues(problem.why);
    switch (problem.written) {
    case Problem::Written::No: break;
    case Problem::Written::TakenBack: text += QStringLiteral("。何も変わっていません"); break;
    case Problem::Written::InPart:
        // The arg call applies to the added literal alone, so a "%1" that came into the sentence
        // through a path is left as it is. The last value goes in the brackets; with no values,
        // the index of -1 gives an empty string.
        text += QStringLiteral("。一部だけ書き込まれています : 同じ書き戻しをもう一度すると済み、取り消すと元に戻り"
                               "ます (%1)")
                    .arg(values.value(values.size() - 1));
        break;
    }
    return text;
}

QString problemLine(const Problem& problem)
{
    const std::vector<std::string>& values = problem.why.values;
    // A problem about no particular file is shown without a subject and without the " : ".
    if (problem.subject.empty()) return reasonText(problem);
    QString subject = fromBytes(problem.subject);
    // For a damaged line the first value, the record, replaces the subject; the text itself goes
    // on with the line number from %2.
    if (problem.why.kind == Why::DamagedLine && !values.empty()) subject = fromBytes(values[0]);
    // The text for BothEdited names no file, so both come into the subject here. With fewer than
    // two values the problem's own subject stays.
    if (problem.why.kind == Why::BothEdited && values.size() >= 2)
        subject = fromBytes(values[0]) + QStringLiteral(" と ") + fromBytes(values[1]);
    // Value 0 is the shared source, which the text already shows as %1; values 1 and 2 are the two
    // files that clash, joined as "A と B".
    if (problem.why.kind == Why::SameBytes && values.size() >= 3)
        subject = fromBytes(values[1]) + QStringLiteral(" と ") + fromBytes(values[2]);
    return subject + QStringLiteral(" : ") + reasonText(problem);
}
