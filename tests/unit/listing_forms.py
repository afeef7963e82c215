#!/usr/bin/env python3
"""A listing of COUNT servers written by Python's own modules in the named form.

    listing_forms.py FORM COUNT

XML-RPC forms (xmlrpc.client, xml.dom.minidom): python, python-crlf, python-tabs
(indented with tabs), python-reordered (members in reverse order, members vs-list
does not show first, nested structs and arrays among them), untyped (untyped
strings, <i4>, no declaration). JSON forms (json): json-compact, json-python,
json-indented, json-reordered (as python-reordered, indented with tabs, escapes
for everything beyond ASCII).
"""
import datetime
import json
import sys
import xml.dom.minidom
import xmlrpc.client

form, count = sys.argv[1], int(sys.argv[2])


def server(i):
    record = {
        "id": i,
        "hostname": "web-%d" % i,
        "domain": "example.com",
        "fullyQualifiedDomainName": "web-%d.example.com" % i,
        "maxCpu": i % 16 + 1,
        "maxMemory": 1024 * (i % 8 + 1),
        "primaryIpAddress": "10.0.%d.%d" % (i // 256 % 256, i % 256),
        "privateNetworkOnlyFlag": i % 3 == 0,
        "datacenter": {"name": "dal%02d" % (i % 13)},
        "status": {"name": "Active"},
        "powerState": {"name": "Running" if i % 5 else "Halted"},
        "billingItem": {"recurringFee": i / 4, "orderItem": {"order": {"userRecord": {"username": "owner"}}}},
        "tagReferences": [{"tag": {"name": "t%d" % t}} for t in range(i % 3)],
    }
    if i % 4 == 0:
        record["notes"] = "a <note> & \"quotes\"\nline two caf\u00e9 \u2603 \U0001f600"
    if i % 7 == 0:
        record["globalIdentifier"] = "%08x-0000-4000-8000-%012x" % (i, i)
    return record


def extra(i):
    return {
        "extraNote": "line one\r\nline \"two\" \\ caf\u00e9",
        "extraCount": i,
        "extraFlag": i % 2 == 0,
        "extraRatio": i / 7,
        "extraNested": {"level": {"deeper": [1, 2, {"leaf": "x"}]}, "empty": {}, "list": []},
        "extraList": [{"a": 1}, {"b": [True, False]}, "t"],
    }


def reordered(value):
    if isinstance(value, dict):
        return {k: reordered(v) for k, v in reversed(list(value.items()))}
    if isinstance(value, list):
        return [reordered(v) for v in value]
    return value


servers = [server(i) for i in range(count)]
mixed = [reordered(dict(extra(i), **s)) for i, s in enumerate(servers)]


class Untyped(xmlrpc.client.Marshaller):
    """Texts without <string>, integers as <i4>."""

    dispatch = dict(xmlrpc.client.Marshaller.dispatch)

    def dump_int(self, value, write):
        write("<value><i4>%d</i4></value>\n" % value)

    def dump_unicode(self, value, write, escape=xmlrpc.client.escape):
        write("<value>%s</value>" % escape(value))

    dispatch[int] = dump_int
    dispatch[str] = dump_unicode


def with_dates(records):
    for i, r in enumerate(records):
        r["createDate"] = xmlrpc.client.DateTime(datetime.datetime(2024, 1, 1 + i % 28, 12, i % 60, 5))
    return records


out = sys.stdout
if form == "python":
    out.write(xmlrpc.client.dumps((with_dates(servers),), methodresponse=True))
elif form == "python-crlf":
    out.write(xmlrpc.client.dumps((with_dates(servers),), methodresponse=True).replace("\n", "\r\n"))
elif form == "python-tabs":
    text = xmlrpc.client.dumps((with_dates(servers),), methodresponse=True)
    out.write(xml.dom.minidom.parseString(text).toprettyxml(indent="\t"))
elif form == "python-reordered":
    out.write(xmlrpc.client.dumps((with_dates(mixed),), methodresponse=True, encoding="utf-8"))
elif form == "untyped":
    params = Untyped("utf-8", allow_none=False).dumps([servers])
    out.write("<methodResponse>%s</methodResponse>" % params)
elif form == "json-compact":
    out.write(json.dumps(servers, separators=(",", ":")))
elif form == "json-python":
    out.write(json.dumps(servers))
elif form == "json-indented":
    out.write(json.dumps(servers, indent=4))
elif form == "json-reordered":
    out.write(json.dumps(mixed, indent="\t", ensure_ascii=True))
else:
    sys.exit("no form " + form)
