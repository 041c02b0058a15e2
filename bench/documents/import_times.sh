#!/usr/bin/env bash
# How long a 20-page document takes from the chosen file to its last page on the
# board, for PDF, Word and PowerPoint, through `slatix-board import` (the board's
# own open routine without a display); how much of it is LibreOffice starting;
# and what one LibreOffice kept running for the session would save.
#
#   bench/documents/import_times.sh [BUILD_DIR] [RUNS]
#
# Prints the median of RUNS (3) for each figure. Every step has a time cap, so
# the script always ends.
set -uo pipefail
build=${1:-build}
runs=${2:-3}
tool="$build/bin/slatix-board"
cap=300
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
command -v soffice >/dev/null || { echo "soffice is not installed" >&2; exit 1; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

work=$(mktemp -d)
listener=""
cleanup() {
    [ -n "$listener" ] && kill -- "-$listener" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.2f", m}'; }
# Seconds one command takes (a capped command counts as failed: prints "fail").
timed() {
    local t0 t1
    t0=$(now)
    if timeout --kill-after=10 "$cap" "$@" >/dev/null 2>&1; then
        t1=$(now)
        echo "$t1 - $t0" | bc
    else
        echo fail
    fi
}
office() { soffice "-env:UserInstallation=file://$1" --headless --norestore "${@:2}"; }

# ---- the documents: 20 pages each, made once ----
pages=20
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">'
    echo '<office:automatic-styles><style:style style:name="P1" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style></office:automatic-styles><office:body><office:text>'
    for i in $(seq 1 $pages); do
        [ "$i" -gt 1 ] && style=' text:style-name="P1"' || style=''
        echo "<text:p$style>Page $i</text:p>"
        for j in $(seq 1 25); do echo "<text:p>Line $j of page $i: the quick brown fox jumps over the lazy dog.</text:p>"; done
    done
    echo '</office:text></office:body></office:document>'
} > "$work/doc20.fodt"
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">'
    echo '<office:automatic-styles><style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="10in" fo:page-height="7.5in"/></style:page-layout></office:automatic-styles>'
    echo '<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles><office:body><office:presentation>'
    for i in $(seq 1 $pages); do
        echo "<draw:page draw:name=\"s$i\" draw:master-page-name=\"Default\"><draw:frame svg:x=\"1in\" svg:y=\"1in\" svg:width=\"8in\" svg:height=\"2in\"><draw:text-box><text:p>Slide $i</text:p></draw:text-box></draw:frame></draw:page>"
    done
    echo '</office:presentation></office:body></office:document>'
} > "$work/slides20.fodp"
echo "one line" > "$work/tiny.txt"
maker="$work/maker"
office "$maker" --convert-to docx --outdir "$work" "$work/doc20.fodt" >/dev/null 2>&1
office "$maker" --convert-to pdf --outdir "$work" "$work/doc20.fodt" >/dev/null 2>&1
office "$maker" --convert-to pptx --outdir "$work" "$work/slides20.fodp" >/dev/null 2>&1
for f in doc20.docx doc20.pdf slides20.pptx; do
    [ -s "$work/$f" ] || { echo "could not make $f" >&2; exit 1; }
done
echo "documents: $(pdfinfo "$work/doc20.pdf" | awk '/^Pages/ {print $2}') PDF pages; runs per figure: $runs"

# ---- chosen file to last page on the board ----
for f in doc20.pdf doc20.docx slides20.pptx; do
    times=$(for r in $(seq 1 "$runs"); do timed "$tool" import "$work/$f" -o "$work/out-$r.ep"; done)
    pagesOut=$("$tool" info "$work/out-1.ep" 2>/dev/null | grep -c '"mode": "document"')
    echo "import $f: $(echo "$times" | grep -v fail | median) s ($pagesOut pages on the board)"
done

# ---- LibreOffice alone: starting, and converting ----
# The kept profile is made by a first, untimed run.
office "$work/warm" --convert-to pdf --outdir "$work/o" "$work/tiny.txt" >/dev/null 2>&1
cold=$(for r in $(seq 1 "$runs"); do timed soffice "-env:UserInstallation=file://$work/cold-$r" --headless --norestore --convert-to pdf --outdir "$work/o" "$work/tiny.txt"; done)
warm=$(for r in $(seq 1 "$runs"); do timed soffice "-env:UserInstallation=file://$work/warm" --headless --norestore --convert-to pdf --outdir "$work/o" "$work/tiny.txt"; done)
echo "soffice, one-line text, new profile (first start of a session): $(echo "$cold" | grep -v fail | median) s"
echo "soffice, one-line text, profile kept (later starts): $(echo "$warm" | grep -v fail | median) s"
for f in doc20.docx slides20.pptx; do
    t=$(for r in $(seq 1 "$runs"); do timed soffice "-env:UserInstallation=file://$work/warm" --headless --norestore --convert-to pdf --outdir "$work/o" "$work/$f"; done)
    echo "soffice, $f to PDF, profile kept: $(echo "$t" | grep -v fail | median) s"
done

# ---- one LibreOffice for the session: later conversions are handed to it ----
setsid soffice "-env:UserInstallation=file://$work/warm" --headless --norestore --nologo >/dev/null 2>&1 &
listener=$!
sleep 5
for f in tiny.txt doc20.docx slides20.pptx; do
    t=$(for r in $(seq 1 "$runs"); do
        rm -f "$work/k/${f%.*}.pdf"
        timed soffice "-env:UserInstallation=file://$work/warm" --headless --norestore --convert-to pdf --outdir "$work/k" "$work/$f"
    done)
    [ -s "$work/k/${f%.*}.pdf" ] && made=written || made="NOT written"
    echo "running soffice, $f to PDF: $(echo "$t" | grep -v fail | median) s (PDF $made)"
done
