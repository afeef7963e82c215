#!/usr/bin/env python3
"""Our XML-RPC client against Python's own XML-RPC server, an independent
implementation of the format: the server checks the values it decoded from
our calls, and the C++ side (tests XmlRpcPeer.* of unit_tests) checks what it
decoded from the server's answers and faults."""

import datetime
import os
import subprocess
import sys
import threading
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

problems = []
called = set()


def expect(what, actual, wanted):
    if actual != wanted:
        problems.append(f"{what}: got {actual!r}, wanted {wanted!r}")


def inner(first):
    """The members of the headers parameter, which is a struct holding only "headers"."""
    expect("first parameter", list(first), ["headers"])
    return first.get("headers")


AUTH = {"authenticate": {"username": "alice", "apiKey": "key"}}


def getObject(headers):
    called.add("getObject")
    expect("getObject headers", inner(headers), {
        **AUTH,
        "Nimbrel_Virtual_GuestInitParameters": {"id": 7},
        "Nimbrel_ObjectMask": {"mask": "mask[id,hostname]"},
    })
    return {
        "id": 7,
        "hostname": "wéb1 <&>",
        "maxMemory": 1024,
        "privateNetworkOnlyFlag": True,
        "createDate": datetime.datetime(2026, 1, 2, 15, 4, 5),
        "datacenter": {"name": "dc01", "longName": "ignored"},
        "billingItem": {"recurringFee": 12.5},
        "tagReferences": [{"tag": {"name": "dev"}}, {"tag": {"name": "prod"}}],
        "unknownMember": [1, 2.5, "x", {"nested": True}],
    }


def editObject(headers, template):
    called.add("editObject")
    expect("editObject headers", inner(headers), {**AUTH, "Nimbrel_Virtual_GuestInitParameters": {"id": 7}})
    expect("template Entity", template.get("Entity"), {})
    expect("template hostname", template.get("hostname"), "new <&> name")
    expect("template maxMemory", template.get("maxMemory"), 2048)
    expect("template hourlyBillingFlag", template.get("hourlyBillingFlag"), False)
    expect("template absent text", template.get("domain"), "")
    expect("template absent list", template.get("sshKeys"), [])
    expect("template datacenter", template.get("datacenter"), {"Entity": {}, "id": "", "name": "dc01"})
    expect("template createDate", template.get("createDate"),
           {"Time": datetime.datetime(2026, 3, 4, 5, 6, 7)})
    billing = template.get("billingItem", {})
    expect("billing base", billing.get("Billing_Item"),
           {"Entity": {}, "nextInvoiceTotalRecurringAmount": 2.5})
    expect("billing own", billing.get("recurringFee"), 0.1)
    expect("billing children", billing.get("children"), [])
    expect("template member count", len(template), 38)
    return True


def getPortalLoginToken(headers, username, password, question, answer):
    called.add("getPortalLoginToken")
    expect("login headers", inner(headers), {})
    expect("login parameters", [username, password, question, answer], ["alice", "pw", "", ""])
    return {"userId": 12, "hash": "abc"}


def getVirtualGuests(headers):
    called.add("getVirtualGuests")
    expect("listing headers", inner(headers), {
        **AUTH,
        "Nimbrel_AccountObjectFilter": {"virtualGuests": {"maxCpu": {"operation": 2.0}}},
        "resultLimit": {"limit": 25, "offset": 0},
    })
    return [{"id": 1, "hostname": "a"}, {"id": 2, "hostname": "b"}]


def getCurrentUser(headers):
    called.add("getCurrentUser")
    raise xmlrpc.client.Fault(4, "Invalid login <x>")


def createArchiveTransaction(headers, name, disks, note):
    called.add("createArchiveTransaction")
    expect("archive name", name, "img")
    expect("archive note", note, "")
    expect("archive disks", [(d.get("device"), d.get("diskImage", {}).get("capacity")) for d in disks],
           [("0", 25)])
    return {"id": 99, "createDate": datetime.datetime(2026, 1, 2, 3, 4, 5)}


class AnyPath(SimpleXMLRPCRequestHandler):
    rpc_paths = ()  # the service name is the last part of the path

    def log_message(self, *args):
        pass


def serve(encoding):
    server = SimpleXMLRPCServer(("127.0.0.1", 0), requestHandler=AnyPath, encoding=encoding,
                                use_builtin_types=True, logRequests=False)
    for function in (getObject, editObject, getPortalLoginToken, getVirtualGuests, getCurrentUser,
                     createArchiveTransaction):
        server.register_function(function)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def main():
    build = os.environ.get("NB_BUILD_DIR")
    if not build:
        print("NB_BUILD_DIR is not set", file=sys.stderr)
        return 1
    utf8, utf8_url = serve("utf-8")
    latin1, latin1_url = serve("iso-8859-1")
    env = dict(os.environ, NB_XMLRPC_PEER=utf8_url, NB_XMLRPC_PEER_LATIN1=latin1_url)
    run = subprocess.run([os.path.join(build, "tests", "unit_tests"), "--gtest_filter=XmlRpcPeer.*"],
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240)
    utf8.shutdown()
    latin1.shutdown()
    if run.returncode != 0 or "[  SKIPPED ]" in run.stdout:
        print(run.stdout)
        problems.append(f"unit_tests XmlRpcPeer.* ended with status {run.returncode}")
    wanted = {"getObject", "editObject", "getPortalLoginToken", "getVirtualGuests", "getCurrentUser",
              "createArchiveTransaction"}
    if called != wanted:
        problems.append(f"methods called: {sorted(called)}, wanted {sorted(wanted)}")
    for problem in problems:
        print("FAIL:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
