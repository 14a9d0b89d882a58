# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the operator's guide a web page: the Markdown converted by cmark-gfm (CommonMark with the
# tables of GitHub's flavour), in a page of its own that names its language and character set.
# Run as: cmake -DCMARK=... -DSOURCE=guida-operatore.md -DOUTPUT=guida-operatore.html -P this
execute_process(
    COMMAND "${CMARK}" --extension table --to html "${SOURCE}"
    OUTPUT_VARIABLE body
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CMARK} could not convert ${SOURCE}")
endif()
string(REGEX MATCH "<h1>([^<]*)</h1>" heading "${body}")
set(title "${CMAKE_MATCH_1}")
file(WRITE "${OUTPUT}" "<!DOCTYPE html>
<html lang=\"it\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title}</title>
<style>
body { max-width: 56em; margin: 1em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.45; }
code, pre { font-family: monospace; }
pre { background: #f2f2f2; padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; margin: 0.8em 0; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; vertical-align: top; text-align: left; }
th { background: #e8eef8; }
</style>
</head>
<body>
${body}</body>
</html>
")
