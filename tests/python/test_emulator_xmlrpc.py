#!/usr/bin/env python3
"""The emulator's XML-RPC side, checked with the standard library's xmlrpc.client as an
independent client (plus a few hand-written request bodies in the form our plug-in sends)."""
import atexit
import http.client
import json
import os
import re
import subprocess
import unittest
import urllib.request
import xmlrpc.client

BUILD = os.environ.get("NB_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
EMULATOR = os.path.join(BUILD, "tools", "emulator", "nb-emulator")
USER, KEY = "demo", "5f0e1b7c0a3d4e9f8b2c6d1a7e3f9b0c4d8a2e6f1b5c9d3a7e0f4b8c2d6a1e5f"


class StatusTransport(xmlrpc.client.Transport):
    """Reads the answer whatever the HTTP status: the API sends faults with 401, 404 or 500."""

    def single_request(self, host, handler, request_body, verbose=False):
        self.verbose = verbose
        conn = self.send_request(host, handler, request_body, verbose)
        resp = conn.getresponse()
        self.last_status = resp.status
        return self.parse_response(resp)


class Emulator:
    def __init__(self, *args):
        self.proc = subprocess.Popen([EMULATOR, "--port", "0", *args], stdout=subprocess.PIPE, text=True)
        atexit.register(self.stop)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("listening on http://"):
            raise RuntimeError(f"nb-emulator did not start: {line!r}")
        self.base = line[len("listening on "):]
        self.port = int(self.base.rsplit(":", 1)[1])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        self.proc.stdout.close()

    def service(self, name, path="/xmlrpc/v3.1"):
        transport = StatusTransport()
        return xmlrpc.client.ServerProxy(f"{self.base}{path}/{name}", transport=transport), transport

    def control(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        with urllib.request.urlopen(urllib.request.Request(self.base + path, data=data)) as r:
            return json.loads(r.read())

    def raw(self, service, body):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        conn.request("POST", f"/xmlrpc/v3.1/{service}", body.encode(), {"Content-Type": "text/xml"})
        try:
            resp = conn.getresponse()
            return resp.status, resp.read().decode()
        finally:
            conn.close()


def headers(**members):
    return {"headers": members}


KEY_AUTH = {"authenticate": {"username": USER, "apiKey": KEY}}


class XmlRpcTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator("--provision-delay", "1")

    @classmethod
    def tearDownClass(cls):
        cls.emu.stop()

    def setUp(self):
        self.emu.control("/_emulator/reset", {})

    def call(self, service, method, *params, path="/xmlrpc/v3.1", **header_members):
        proxy, transport = self.emu.service(service, path)
        try:
            return getattr(proxy, method)(headers(**header_members), *params), transport.last_status
        except xmlrpc.client.Fault as fault:
            return fault, transport.last_status
        finally:
            transport.close()

    def test_api_key_authentication_and_faults(self):
        user, status = self.call("Nimbrel_Account", "getCurrentUser", **KEY_AUTH)
        self.assertEqual((status, user["username"], user["id"]), (200, "demo", 7001))
        self.assertNotIn("_passwordHash", user)
        for auth in [{"authenticate": {"username": USER, "apiKey": "x" * 64}}, {}]:
            fault, status = self.call("Nimbrel_Account", "getCurrentUser", **auth)
            self.assertIsInstance(fault, xmlrpc.client.Fault)
            self.assertEqual((status, fault.faultCode), (401, "Nimbrel_Exception_InvalidCredentials"))
        fault, status = self.call("Nimbrel_Virtual_Guest", "getObject", **KEY_AUTH, Nimbrel_Virtual_GuestInitParameters={"id": 5})
        self.assertEqual((status, fault.faultCode), (404, "Nimbrel_Exception_NotFound"))
        fault, status = self.call("Nimbrel_Virtual_Guest", "fly", **KEY_AUTH)
        self.assertEqual((status, fault.faultCode), (404, "Nimbrel_Exception_NotFound"))

    def test_help_lists_every_user_of_the_seed_with_a_working_key_and_password(self):
        help_text = subprocess.run([EMULATOR, "--help"], capture_output=True, text=True, check=True).stdout
        listed = re.findall(r"^  (\w+) +(?:API key (\w+)\n +portal password (\S+)|no API key; portal password (\S+))$",
                            help_text, re.M)
        seed = json.load(open(os.path.join(os.path.dirname(__file__), "..", "..", "tools", "emulator", "seed.json")))
        self.assertEqual([user for user, *_ in listed], [u["username"] for u in seed["users"]])
        for user, key, password, keyless_password in listed:
            with self.subTest(user=user):
                if key:
                    found, status = self.call("Nimbrel_Account", "getCurrentUser",
                                              authenticate={"username": user, "apiKey": key})
                    self.assertEqual((status, found["username"]), (200, user))
                token, status = self.call("Nimbrel_User_Customer", "getPortalLoginToken", user,
                                          password or keyless_password, "", "")
                self.assertEqual(status, 200, token)

    def test_portal_login_then_key_listing_and_creation(self):
        fault, status = self.call("Nimbrel_User_Customer", "getPortalLoginToken", "keyless", "wrong", "", "")
        self.assertEqual((status, fault.faultCode), (401, "Nimbrel_Exception_User_Customer_LoginFailed"))
        token, status = self.call("Nimbrel_User_Customer", "getPortalLoginToken", "keyless", "Keyless-Portal-2024!", "", "")
        self.assertEqual(status, 200)
        self.assertEqual(token["userId"], 7002)
        self.assertRegex(token["hash"], r"^[0-9a-f]{64}$")
        login = {"authenticate": {"userId": token["userId"], "authToken": token["hash"], "complexType": "PortalLoginToken"},
                 "Nimbrel_User_CustomerInitParameters": {"id": token["userId"]}}
        self.assertEqual(self.call("Nimbrel_User_Customer", "getApiAuthenticationKeys", **login), ([], 200))
        key, status = self.call("Nimbrel_User_Customer", "addApiAuthenticationKey", **login)
        self.assertRegex(key, r"^[0-9a-f]{64}$")
        keys, _ = self.call("Nimbrel_User_Customer", "getApiAuthenticationKeys", **login)
        self.assertEqual([k["authenticationKey"] for k in keys], [key])
        # The configuration command may send these calls to the REST address it stores.
        keys, status = self.call("Nimbrel_User_Customer", "getApiAuthenticationKeys", path="/rest/v3.1", **login)
        self.assertEqual((status, [k["authenticationKey"] for k in keys]), (200, [key]))
        # The new key works for the user; the token does not open another user's keys.
        user, _ = self.call("Nimbrel_Account", "getCurrentUser", authenticate={"username": "keyless", "apiKey": key})
        self.assertEqual(user["username"], "keyless")
        other = dict(login, Nimbrel_User_CustomerInitParameters={"id": 7001})
        fault, status = self.call("Nimbrel_User_Customer", "getApiAuthenticationKeys", **other)
        self.assertEqual(status, 404)
        forged = dict(login, authenticate=dict(login["authenticate"], authToken="0" * 64))
        self.assertEqual(self.call("Nimbrel_User_Customer", "getApiAuthenticationKeys", **forged)[1], 401)

    def test_mask_filter_and_result_limit_headers(self):
        guests, _ = self.call("Nimbrel_Account", "getVirtualGuests", **KEY_AUTH,
                              Nimbrel_ObjectMask={"mask": "mask[id,hostname,datacenter.name,createDate]"},
                              Nimbrel_AccountObjectFilter={"virtualGuests": {"maxCpu": {"operation": 2.0},
                                                                             "datacenter": {"name": {"operation": "fra02"}}}},
                              resultLimit={"limit": 5, "offset": 0})
        self.assertEqual(sorted(g["hostname"] for g in guests), ["mq01", "staging-web"])
        for g in guests:
            self.assertEqual(set(g), {"id", "hostname", "datacenter", "createDate"})
            self.assertIsInstance(g["createDate"], xmlrpc.client.DateTime)
        page, _ = self.call("Nimbrel_Account", "getVirtualGuests", **KEY_AUTH,
                            Nimbrel_ObjectMask={"mask": "mask[id]"}, resultLimit={"limit": 3, "offset": 2})
        everything, _ = self.call("Nimbrel_Account", "getVirtualGuests", **KEY_AUTH, Nimbrel_ObjectMask={"mask": "mask[id]"})
        self.assertEqual(page, everything[2:5])

    def test_listings_are_written_exactly(self):
        def listing(hostname):
            members = {**KEY_AUTH,
                       "Nimbrel_ObjectMask": {"mask": "mask[id, createDate, privateNetworkOnlyFlag, status.nothing, "
                                                      "billingItem.recurringFee, tagReferences.tag.name, _secret]"},
                       "Nimbrel_AccountObjectFilter": {"virtualGuests": {"hostname": {"operation": hostname}}}}
            return self.emu.raw("Nimbrel_Account", xmlrpc.client.dumps((headers(**members),), "getVirtualGuests"))

        def member(name, value):
            return f"<member><name>{name}</name>{value}</member>"

        def struct(*members):
            return "<value><struct>" + "".join(members) + "</struct></value>"

        tag = lambda name: struct(member("tag", struct(member("name", f"<value><string>{name}</string></value>"))))
        web01 = struct(member("billingItem", struct(member("recurringFee", "<value><double>0</double></value>"))),
                       member("createDate", "<value><dateTime.iso8601>2024-01-01T08:00:00-06:00</dateTime.iso8601></value>"),
                       member("id", "<value><int>100000001</int></value>"),
                       member("privateNetworkOnlyFlag", "<value><boolean>0</boolean></value>"),
                       member("status", "<value><struct/></value>"),
                       member("tagReferences", "<value><array><data>" + tag("web") + tag("prod") + "</data></array></value>"))
        response = '<?xml version="1.0" encoding="UTF-8"?><methodResponse><params><param>{}</param></params></methodResponse>'
        for hostname, value in [("web01", "<value><array><data>" + web01 + "</data></array></value>"),
                                ("nobody", "<value><array><data/></array></value>")]:
            self.assertEqual(listing(hostname), (200, response.format(value)), hostname)

    def test_repeated_filter_members_must_all_match(self):
        def tag(name):
            return (f"<member><name>tagReferences</name><value><struct><member><name>tag</name><value><struct>"
                    f"<member><name>name</name><value><struct><member><name>operation</name>"
                    f"<value><string>{name}</string></value></member></struct></value></member>"
                    f"</struct></value></member></struct></value></member>")
        body = f"""<?xml version="1.0"?><methodCall><methodName>getVirtualGuests</methodName><params><param><value><struct>
<member><name>headers</name><value><struct>
 <member><name>authenticate</name><value><struct>
  <member><name>username</name><value><string>{USER}</string></value></member>
  <member><name>apiKey</name><value><string>{KEY}</string></value></member></struct></value></member>
 <member><name>Nimbrel_ObjectMask</name><value><struct><member><name>mask</name><value><string>mask[hostname]</string></value></member></struct></value></member>
 <member><name>Nimbrel_AccountObjectFilter</name><value><struct><member><name>virtualGuests</name><value><struct>
  {tag("web")}{tag("staging")}</struct></value></member></struct></value></member>
</struct></value></member></struct></value></param></params></methodCall>"""
        status, text = self.emu.raw("Nimbrel_Account", body)
        self.assertEqual(status, 200, text)
        (guests,), _ = xmlrpc.client.loads(text)
        self.assertEqual(sorted(g["hostname"] for g in guests), ["staging-web", "web03"])

    def test_records_in_the_plugins_encoding(self):
        # Our client writes every field of a record (absent ones as empty values), the base type
        # as a nested member and Entity as an empty struct.
        body = f"""<?xml version="1.0" encoding="UTF-8"?><methodCall><methodName>placeOrder</methodName><params>
<param><value><struct><member><name>headers</name><value><struct>
 <member><name>authenticate</name><value><struct>
  <member><name>username</name><value><string>{USER}</string></value></member>
  <member><name>apiKey</name><value><string>{KEY}</string></value></member></struct></value></member>
</struct></value></member></struct></value></param>
<param><value><struct>
 <member><name>Container_Product_Order_Virtual_Guest</name><value><struct>
  <member><name>Container_Product_Order_Hardware_Server</name><value><struct>
   <member><name>Container_Product_Order</name><value><struct>
    <member><name>Entity</name><value><struct></struct></value></member>
    <member><name>complexType</name><value><string>Nimbrel_Container_Product_Order_Virtual_Guest_Upgrade</string></value></member>
    <member><name>packageId</name><value><int>46</int></value></member>
    <member><name>prices</name><value><array><data><value><struct>
      <member><name>Entity</name><value><struct></struct></value></member>
      <member><name>categories</name><value><array><data></data></array></value></member>
      <member><name>id</name><value><int>1647</int></value></member>
      <member><name>locationGroupId</name><value></value></member></struct></value></data></array></value></member>
    <member><name>properties</name><value><array><data><value><struct>
      <member><name>name</name><value><string>MAINTENANCE_WINDOW</string></value></member>
      <member><name>value</name><value><string>2024-01-01T00:00:00Z</string></value></member></struct></value></data></array></value></member>
    <member><name>virtualGuests</name><value><array><data><value><struct>
      <member><name>createDate</name><value><struct><member><name>Time</name><value><dateTime.iso8601>20240101T00:00:00</dateTime.iso8601></value></member></struct></value></member>
      <member><name>hostname</name><value></value></member>
      <member><name>id</name><value><int>100000008</int></value></member></struct></value></data></array></value></member>
   </struct></value></member></struct></value></member>
  <member><name>bootableDiskId</name><value></value></member></struct></value></member>
</struct></value></param>
<param><value><boolean>0</boolean></value></param>
</params></methodCall>"""
        status, text = self.emu.raw("Nimbrel_Product_Order", body)
        self.assertEqual(status, 200, text)
        (receipt,), _ = xmlrpc.client.loads(text)
        self.assertIsInstance(receipt["orderId"], int)
        guest, _ = self.call("Nimbrel_Virtual_Guest", "getObject", **KEY_AUTH,
                             Nimbrel_Virtual_GuestInitParameters={"id": 100000008}, Nimbrel_ObjectMask={"mask": "mask[maxCpu]"})
        self.assertEqual(guest, {"maxCpu": 8})

    def test_create_and_provision_over_xmlrpc(self):
        order = {"hostname": "py1", "domain": "example.com", "startCpus": 1, "maxMemory": 1024,
                 "datacenter": {"name": "sjc01"}, "operatingSystemReferenceCode": "DEBIAN_LATEST",
                 "hourlyBillingFlag": True, "localDiskFlag": False, "networkComponents": [{"maxSpeed": 1000}],
                 "blockDevices": [{"device": "0", "diskImage": {"capacity": 100}}, {"device": "2", "diskImage": {"capacity": 250}}]}
        created, status = self.call("Nimbrel_Virtual_Guest", "createObject", order, **KEY_AUTH)
        self.assertEqual(status, 200, created)
        self.assertEqual(created["fullyQualifiedDomainName"], "py1.example.com")
        self.assertIsInstance(created["createDate"], xmlrpc.client.DateTime)
        bad = dict(order, blockDevices=[{"device": "0", "diskImage": {"capacity": 3}}])
        fault, status = self.call("Nimbrel_Virtual_Guest", "createObject", bad, **KEY_AUTH)
        self.assertEqual(status, 400)
        one = {"Nimbrel_Virtual_GuestInitParameters": {"id": created["id"]}}
        self.assertFalse(self.call("Nimbrel_Virtual_Guest", "powerOff", **KEY_AUTH, **one)[0])
        disks, _ = self.call("Nimbrel_Virtual_Guest", "getObject", **KEY_AUTH, **one,
                             Nimbrel_ObjectMask={"mask": "mask[blockDevices[device,diskImage.capacity]]"})
        self.assertEqual([(d["device"], d["diskImage"]["capacity"]) for d in disks["blockDevices"]],
                         [("0", 100), ("1", 2), ("2", 250)])

    def test_fault_switch_and_log_without_secrets(self):
        self.emu.control("/_emulator/faults", {"errorRate": 1})
        fault, status = self.call("Nimbrel_Account", "getCurrentUser", **KEY_AUTH)
        self.assertEqual(status, 500)
        self.assertIsInstance(fault, xmlrpc.client.Fault)
        self.emu.control("/_emulator/faults", {"htmlRate": 1})
        status, text = self.emu.raw("Nimbrel_Account", "<methodCall/>")
        self.assertEqual(status, 500)
        self.assertIn("<html>", text)
        self.emu.control("/_emulator/faults", {})
        self.emu.control("/_emulator/reset-log", {})
        self.call("Nimbrel_User_Customer", "getPortalLoginToken", "demo", "Demo-Portal-2024!", "", "")
        self.call("Nimbrel_Account", "getCurrentUser", **KEY_AUTH)
        log = self.emu.control("/_emulator/requests")
        self.assertEqual([e["apiMethod"] for e in log], ["getPortalLoginToken", "getCurrentUser"])
        self.assertEqual(log[1]["xmlrpc"]["headers"]["authenticate"]["username"], "demo")
        text = json.dumps(log)
        for secret in [KEY, "Demo-Portal-2024!"]:
            self.assertNotIn(secret, text)
        self.assertFalse(re.search(r'"hash"', text))


if __name__ == "__main__":
    unittest.main()
