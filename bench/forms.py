#!/usr/bin/env python3
"""Writes one listing of servers in the forms independent writers give it.

    bench/forms.py REST-ANSWER XMLRPC-ANSWER FOLDER

REST-ANSWER and XMLRPC-ANSWER are the same servers as one API writer sent them (the
emulator's answers to vs-list's request). Each form is written to FOLDER as
NAME.json or NAME.xml, by Python's own json and xmlrpc.client modules: other
blanks and line ends (LF, CRLF, tabs), other member orders, members vs-list does
not show (nested structs and arrays included, one a text with references, which
the plain reader leaves to the parse of its element alone), escapes, untyped
strings and <i4>. The servers read the same in every form of a
transport; bench/forms.sh lists each form with vs-list and reports them side by side.
"""
import json
import sys
import xmlrpc.client

rest_answer, xmlrpc_answer, folder = sys.argv[1:4]


def extra(i):
    """Members vs-list does not show, of several kinds, one a text with references."""
    return {
        "extraNote": "caf\u00e9 \u2603 <b> & </b>",
        "extraCount": i,
        "extraNested": {"level": {"deeper": [i % 2 == 0, {"leaf": i / 7}]}, "empty": {}},
    }


# Members vs-list does not show, left out where extra ones are added, so that every form of a
# size stays within the 256 MiB an answer may take.
UNSHOWN = ("createDate", "modifyDate", "fullyQualifiedDomainName", "status", "dedicatedAccountHostOnlyFlag",
           "privateNetworkOnlyFlag")


def mixed(records):
    """Each record with extra members, in reverse order, nested records too."""
    return [reordered(dict(extra(i), **{k: v for k, v in r.items() if k not in UNSHOWN}))
            for i, r in enumerate(records)]


def reordered(record):
    """The members in reverse order, nested records too, with extra members first."""
    if isinstance(record, dict):
        return {k: reordered(v) for k, v in reversed(list(record.items()))}
    if isinstance(record, list):
        return [reordered(v) for v in record]
    return record


def write(name, text):
    mode = "wb" if isinstance(text, bytes) else "w"
    with open("%s/%s" % (folder, name), mode) as out:
        out.write(text)


with open(rest_answer) as f:
    records = json.load(f)
write("rest-emulator.json", open(rest_answer).read())
write("rest-compact.json", json.dumps(records, separators=(",", ":")))
write("rest-python.json", json.dumps(records))
write("rest-indented.json", json.dumps(records, indent=4))
write("rest-reordered-extra.json", json.dumps(mixed(records), indent="\t", ensure_ascii=True))


class I4Marshaller(xmlrpc.client.Marshaller):
    """Writes integers as <i4> and texts untyped, as other XML-RPC writers do."""

    dispatch = dict(xmlrpc.client.Marshaller.dispatch)

    def dump_int(self, value, write):
        write("<value><i4>%d</i4></value>\n" % value)

    def dump_unicode(self, value, write, escape=xmlrpc.client.escape):
        write("<value>%s</value>\n" % escape(value))

    dispatch[int] = dump_int
    dispatch[str] = dump_unicode


(servers,), _ = xmlrpc.client.loads(open(xmlrpc_answer, "rb").read())
python = xmlrpc.client.dumps((servers,), methodresponse=True)
write("xmlrpc-emulator.xml", open(xmlrpc_answer, "rb").read())
write("xmlrpc-python.xml", python)
write("xmlrpc-python-reordered-extra.xml", xmlrpc.client.dumps((mixed(servers),), methodresponse=True, encoding="utf-8"))
m = I4Marshaller("utf-8", allow_none=False)
write("xmlrpc-i4-untyped.xml",
      "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n%s</param>\n</params>\n</methodResponse>\n"
      % m.dumps([servers])[len("<params>\n<param>\n"):-len("</param>\n</params>\n")])
# CRLF where Python's form has a line feed, and a tab within members.
write("xmlrpc-python-crlf-tabs.xml", python.replace(">\n<", ">\r\n<").replace("<member>\r\n<name>", "<member>\t<name>"))
